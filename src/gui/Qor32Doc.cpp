#include "gui/Qor32Doc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <charconv>

#include "gui/AppInfo.h"

namespace qor32 {
namespace {

constexpr std::string_view kMagicLine = "QOR32DOC 1\n";
constexpr std::string_view kEmptySlotLine = "EMPTY\n";
constexpr std::string_view kObjectPrefix = "OBJECT ";
// Far above any horizon trace; a length beyond it marks a damaged file.
constexpr qint64 kLargestDocument = 64 * 1024 * 1024;

bool ValidClassTag(std::string_view tag) {
  return !tag.empty() && tag.size() <= 128 &&
         std::all_of(tag.begin(), tag.end(), [](char c) { return c > ' ' && c < 127; });
}

// Reads one "\n"-terminated line from text at offset.
std::optional<std::string_view> TakeLine(std::string_view text, std::size_t* offset) {
  const auto end = text.find('\n', *offset);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(*offset, end - *offset);
  *offset = end + 1;
  return line;
}

}  // namespace

CQor32Doc::CQor32Doc(QString filePath) : filePath_(std::move(filePath)) {}

QString CQor32Doc::DefaultFilePath() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return QDir(dir).filePath(QString::fromLatin1(kAppKey) + QLatin1Char('.') +
                            QString::fromLatin1(kDocumentExtension.data(),
                                                static_cast<qsizetype>(kDocumentExtension.size())));
}

QByteArray CQor32Doc::Serialize(const std::optional<DocObject>& object) {
  QByteArray bytes(kMagicLine.data(), static_cast<qsizetype>(kMagicLine.size()));
  if (!object) {
    bytes.append(kEmptySlotLine.data(), static_cast<qsizetype>(kEmptySlotLine.size()));
    return bytes;
  }
  const std::string header = std::string(kObjectPrefix) + object->classTag + " " +
                             std::to_string(object->payload.size()) + "\n";
  bytes.append(header.data(), static_cast<qsizetype>(header.size()));
  bytes.append(object->payload.data(), static_cast<qsizetype>(object->payload.size()));
  return bytes;
}

std::optional<std::optional<DocObject>> CQor32Doc::Parse(const QByteArray& bytes) {
  const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  std::size_t offset = 0;
  if (text.substr(0, kMagicLine.size()) != kMagicLine) return std::nullopt;
  offset = kMagicLine.size();
  const auto line = TakeLine(text, &offset);
  if (!line) return std::nullopt;
  if (*line == kEmptySlotLine.substr(0, kEmptySlotLine.size() - 1)) {
    if (offset != text.size()) return std::nullopt;
    return std::optional<DocObject>{};
  }
  if (line->substr(0, kObjectPrefix.size()) != kObjectPrefix) return std::nullopt;
  const std::string_view rest = line->substr(kObjectPrefix.size());
  const auto blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view tag = rest.substr(0, blank);
  const std::string_view lengthText = rest.substr(blank + 1);
  std::size_t length = 0;
  const auto [end, error] =
      std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), length);
  if (error != std::errc{} || end != lengthText.data() + lengthText.size() || lengthText.empty())
    return std::nullopt;
  if (!ValidClassTag(tag) || length != text.size() - offset) return std::nullopt;
  return std::optional<DocObject>{DocObject{std::string(tag), std::string(text.substr(offset))}};
}

void CQor32Doc::OpenDocument() {
  persistedObject_.reset();
  QFile file(filePath_);
  if (!file.exists()) return;
  if (file.size() > kLargestDocument || !file.open(QIODevice::ReadOnly)) {
    qWarning("document %s cannot be read; starting empty", qPrintable(filePath_));
    return;
  }
  const auto parsed = Parse(file.readAll());
  if (!parsed) {
    qWarning("document %s is damaged or of an unknown kind; starting empty", qPrintable(filePath_));
    return;
  }
  persistedObject_ = *parsed;
}

bool CQor32Doc::SaveDocument() {
  QDir().mkpath(QFileInfo(filePath_).absolutePath());
  QSaveFile file(filePath_);
  const QByteArray bytes = Serialize(persistedObject_);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    qWarning("document %s cannot be written: %s", qPrintable(filePath_),
             qPrintable(file.errorString()));
    return false;
  }
  return true;
}

}  // namespace qor32
