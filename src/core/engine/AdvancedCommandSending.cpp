// The advanced commands the user starts by hand: the receiver's self test,
// its own position survey, and satellites given to channels by hand.
#include "engine/ReceiverEngine.h"

namespace qor32 {

void CReceiverEngine::StartSelfTest() {
  if (InterfaceType() != kMotorolaBinary) return;
  SendCommand(SelfTestCommand(state_.receiverModel, state_.realChannelCount));
}

void CReceiverEngine::StartSelfSurvey() {
  if (InterfaceType() != kMotorolaBinary) return;
  SendCommand(SelfSurveyCommand(state_.channelCount));
}

void CReceiverEngine::SendManualSatSelect(const ManualSatChannels& channels) {
  for (const ReceiverCommand& command : ManualSatSelectCommands(channels, rxModes_.satelliteSelection)) {
    if (command.waitReply)
      SendCommandWaitReply(command.bytes);
    else
      SendCommand(command.bytes);
  }
  // The channels now track other satellites.
  ClearDisplay();
}

}  // namespace qor32
