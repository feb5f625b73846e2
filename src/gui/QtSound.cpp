#include "gui/QtSound.h"

namespace qor32 {
namespace {

constexpr const char* kSoundFiles[] = {"qrc:/sounds/sec_tick.wav", "qrc:/sounds/min_tick.wav",
                                       "qrc:/sounds/warn_tick.wav"};

}  // namespace

CQtSound::CQtSound(QObject* parent) : QObject(parent) {
  for (std::size_t i = 0; i < effects_.size(); ++i) {
    effects_[i] = new QSoundEffect(this);
    effects_[i]->setSource(QUrl(QString::fromLatin1(kSoundFiles[i])));
    effects_[i]->setVolume(0.5);
  }
}

void CQtSound::Play(Sound sound) {
  const auto index = static_cast<std::size_t>(sound);
  QMetaObject::invokeMethod(
      this, [this, index] { if (index < effects_.size()) effects_[index]->play(); },
      Qt::QueuedConnection);
}

}  // namespace qor32
