#pragma once

namespace qor32 {

enum class Sound { SecondTick, MinuteTick, WarningTick };

// The tick sounds. Playing never blocks and a machine without sound output
// plays nothing.
class ISound {
 public:
  virtual ~ISound() = default;
  virtual void Play(Sound sound) = 0;
};

class CNoSound : public ISound {
 public:
  void Play(Sound) override {}
};

}  // namespace qor32
