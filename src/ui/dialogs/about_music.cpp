#include "ui/dialogs/about_music.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QUrl>

#include "ui/dialogs/about_resources.h"

namespace korvane::ui {

AboutMusic::AboutMusic(QObject* parent) : QObject(parent) {
  if (QMediaDevices::audioOutputs().isEmpty()) return;
  QFile file(AboutMusicPath());
  if (!file.open(QIODevice::ReadOnly)) return;
  wave_ = file.readAll();
  buffer_.setBuffer(&wave_);
  if (!buffer_.open(QIODevice::ReadOnly)) return;
  output_ = std::make_unique<QAudioOutput>(QMediaDevices::defaultAudioOutput());
  player_ = std::make_unique<QMediaPlayer>();
  player_->setAudioOutput(output_.get());
  player_->setLoops(1);
  // The name only tells the player the format; the bytes come from memory.
  player_->setSourceDevice(&buffer_, QUrl(QStringLiteral("about.wav")));
}

AboutMusic::~AboutMusic() {
  Stop();
  // The player goes before the buffer it reads from.
  player_.reset();
  output_.reset();
}

void AboutMusic::Play() {
  if (player_ == nullptr) return;
  player_->setPosition(0);
  player_->play();
}

void AboutMusic::Stop() {
  if (player_ != nullptr) player_->stop();
}

}  // namespace korvane::ui
