#pragma once
// The text of the traffic windows: read-only, at most 30,000 characters, the
// oldest lines going first. While the user has scrolled away from the end,
// new lines are dropped (not queued) and the grey "live" background goes.

#include <QPlainTextEdit>

namespace qor32 {

class CRawDataEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int kMaxCharacters = 30000;

  explicit CRawDataEdit(QWidget* parent = nullptr);

  // Appends one line; false when it was dropped.
  bool AppendLine(const QString& line);
  bool AtEnd() const;
  // Characters held, line ends counted as "\r\n" as they were written.
  int Characters() const { return characters_; }
  void ClearText();

 private:
  void UpdateBackground();
  void RemoveFirstLine();

  int characters_ = 0;
  bool liveBackground_ = false;
};

}  // namespace qor32
