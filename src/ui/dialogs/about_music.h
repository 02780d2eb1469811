#pragma once
// The About window's tune, played once from the copy in the program's
// resources. Without a sound output there is no player at all: the window is
// then silent, and nothing waits for a device that is not there.

#include <QAudioOutput>
#include <QBuffer>
#include <QByteArray>
#include <QMediaPlayer>
#include <QObject>
#include <memory>

namespace korvane::ui {

class AboutMusic : public QObject {
  Q_OBJECT

 public:
  explicit AboutMusic(QObject* parent = nullptr);
  ~AboutMusic() override;

  // From the beginning, once.
  void Play();
  void Stop();
  bool HasSound() const { return player_ != nullptr; }

 private:
  QByteArray wave_;
  QBuffer buffer_;
  std::unique_ptr<QAudioOutput> output_;
  std::unique_ptr<QMediaPlayer> player_;
};

}  // namespace korvane::ui
