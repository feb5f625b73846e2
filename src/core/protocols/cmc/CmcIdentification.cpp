// Message 45, the receiver identification: the model, and the part numbers
// and checksums for the receiver ID window.
#include <string>

#include <fmt/printf.h>

#include "protocols/cmc/CmcDecoding.h"

namespace qor32 {
namespace {

constexpr int kAllstarModel = 16;
constexpr int kSuperstarModel = 15;
constexpr std::size_t kDeviceTypeOffset = 98;
constexpr std::size_t kPartNumberWidth = 14;

// A fixed-width text field as C reads it: up to the first NUL, with bytes
// outside printable ASCII shown as '.', so that receiver text can never put
// control characters into a window.
std::string TextField(const CCmcReader& in, std::size_t offset) {
  std::string_view field = in.Bytes(offset, kPartNumberWidth);
  field = field.substr(0, field.find('\0'));
  std::string text(field);
  for (char& c : text)
    if (c < 0x20 || c > 0x7E) c = '.';
  return text;
}

std::string Checksum(const CCmcReader& in, std::size_t offset) {
  return fmt::sprintf("0x%02X%02X%02X%02X", in.U8(offset), in.U8(offset + 1), in.U8(offset + 2),
                      in.U8(offset + 3));
}

}  // namespace

void DecodeCmc45(CmcDecoding& d) {
  const CCmcReader& in = d.in;
  const bool superstar = in.U8(kDeviceTypeOffset) != 0;
  const char* title = superstar ? "CMC Superstar" : "CMC Allstar";
  d.state.receiverModel = superstar ? kSuperstarModel : kAllstarModel;
  d.host.PublishIdentity();
  d.host.SetStatusMessage(title);

  std::string text = title;
  text += "\n";
  text += "S/W Part #" + TextField(in, 4) + "\n";
  text += "Model Part #" + TextField(in, 18) + "\n";
  text += "Model Checksum" + Checksum(in, 32) + "\n";
  text += "Boot S/W Part #" + TextField(in, 36) + "\n";
  text += "Boot Checksum" + Checksum(in, 90) + "\n";
  text += "Operational Checksum" + Checksum(in, 94) + "\n";
  d.host.SetReceiverIdText(text);
  d.displayText = "CMC45";
}

}  // namespace qor32
