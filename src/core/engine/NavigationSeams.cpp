// The engine's side of the navigation engine: the decoders' values, the
// reference location commands and their follow-up, and the report the
// windows show.
#include "engine/ReceiverEngine.h"

namespace qor32 {

void CReceiverEngine::SetNavigation(INavigation* navigation) {
  navigation_ = navigation;
  lastNavigationReport_.reset();
  if (navigation_) navigation_->SetReceiver(InterfaceType(), state_.receiverModel);
}

void CReceiverEngine::NavSetDops(double gdop, double pdop, double hdop, double vdop, double tdop) {
  Nav().SetDops(gdop, pdop, hdop, vdop, tdop);
}

void CReceiverEngine::NavSetFixDimension(int dimension) {
  if (!Nav().SetFixDimension(dimension)) return;
  const auto query = PositionHoldQuery(InterfaceType(), state_.channelCount);
  if (!query) return;
  // Sending drains the received messages through the decoder, and this runs
  // inside the decoder: the query waits until the message in hand is done.
  queue_.Post([this, command = *query] {
    if (!closing_.load() && InterfaceType() == kMotorolaBinary) SendCommand(command);
  });
}

void CReceiverEngine::NavSetTrackedSatellites(int count) { Nav().SetTrackedSatellites(count); }
void CReceiverEngine::NavSetSpeed(double knots) { Nav().SetSpeed(knots); }
void CReceiverEngine::NavSetHeading(double degrees) { Nav().SetHeading(degrees); }
void CReceiverEngine::NavSetSolutionQuality(int code) { Nav().SetSolutionQuality(code); }

void CReceiverEngine::SetReferenceLocation(const Position& reference, bool loadOnStart) {
  if (!navigation_) return;
  navigation_->SetReferenceLocation(reference, loadOnStart);
  const Position stored = navigation_->GetReferenceLocation();
  state_.gpsTime.SetReferencePosition(stored.latitude, stored.longitude);
  PublishNavigation();
  AfterSettingsDialog(SettingsFollowUp::ReferenceLocation);
}

bool CReceiverEngine::ReferenceFromAverage() {
  if (!navigation_) return false;
  const auto average = navigation_->AveragePosition();
  if (!average) {
    ui_.ShowMessage(MessageIcon::Warning, "There is no averaged position yet to take the reference location from.");
    return false;
  }
  SetReferenceLocation(*average, navigation_->LoadReferenceOnStart());
  return true;
}

bool CReceiverEngine::ReferenceFromCurrent() {
  if (!navigation_) return false;
  const auto current = navigation_->CurrentFix();
  if (!current) {
    ui_.ShowMessage(MessageIcon::Warning, "There is no position fix yet to take the reference location from.");
    return false;
  }
  SetReferenceLocation(*current, navigation_->LoadReferenceOnStart());
  return true;
}

void CReceiverEngine::PublishNavigation() {
  if (!navigation_) return;
  auto report = navigation_->Report();
  if (!report || report == lastNavigationReport_) return;
  lastNavigationReport_ = report;
  ui_.SetNavigationReport(*report);
}

}  // namespace qor32
