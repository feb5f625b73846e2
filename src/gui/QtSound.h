#pragma once
// The three tick sounds, played on the GUI thread whatever thread asks. On a
// machine without sound output they play nothing.

#include <QObject>
#include <QSoundEffect>
#include <array>

#include "model/ISound.h"

namespace qor32 {

class CQtSound : public QObject, public ISound {
  Q_OBJECT

 public:
  explicit CQtSound(QObject* parent = nullptr);
  void Play(Sound sound) override;

 private:
  std::array<QSoundEffect*, 3> effects_{};
};

}  // namespace qor32
