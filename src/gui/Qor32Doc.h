#pragma once
// The document: one persisted object (the Az-El chart keeps its horizon traces
// here) in the file Qor32.qor of the user's data directory. The file is ours:
// a magic line with a format version, then the object's class tag and its
// bytes. A missing, damaged or unknown file loads as an empty slot.

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace qor32 {

struct DocObject {
  std::string classTag;  // who wrote the payload; printable, no blanks
  std::string payload;   // opaque to the document
  friend bool operator==(const DocObject&, const DocObject&) = default;
};

class CQor32Doc {
 public:
  explicit CQor32Doc(QString filePath);

  // Qor32.qor in the application data directory.
  static QString DefaultFilePath();

  // Reads the file into the slot; always succeeds (a bad file gives an empty
  // slot, a warning goes to the log).
  void OpenDocument();
  // Writes the slot through a temporary file, so a failed write leaves the
  // previous file whole. False when the file could not be written.
  bool SaveDocument();

  std::optional<DocObject>& PersistedObject() { return persistedObject_; }
  const QString& FilePath() const { return filePath_; }

  static QByteArray Serialize(const std::optional<DocObject>& object);
  // Nothing when the bytes are not a whole document of a known version.
  static std::optional<std::optional<DocObject>> Parse(const QByteArray& bytes);

 private:
  const QString filePath_;
  std::optional<DocObject> persistedObject_;
};

}  // namespace qor32
