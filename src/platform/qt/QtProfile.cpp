#include "platform/qt/QtProfile.h"

#include <QSettings>
#include <QStringList>

namespace qor32 {
namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text) { return text.toStdString(); }

QString KeyOf(const std::string& section, const std::string& name) {
  return CQtProfile::EncodeName(section) + QLatin1Char('/') + CQtProfile::EncodeName(name);
}

}  // namespace

CQtProfile::CQtProfile() = default;

CQtProfile::CQtProfile(QString iniFilePath) : iniFilePath_(std::move(iniFilePath)) {}

// A fresh QSettings per call: a QSettings object is not safe to share between
// the engine and GUI threads (its deferred sync runs on the thread that made
// it), while separate objects over the same file are. Every write is synced at
// once, so a value written just before the program is killed is kept.
template <typename Fn>
auto CQtProfile::WithSettings(Fn&& fn) {
  std::lock_guard lock(mutex_);
  if (iniFilePath_.isEmpty()) {
    QSettings settings(QString::fromLatin1(kCompanyKey), QString::fromLatin1(kAppKey));
    return fn(settings);
  }
  QSettings settings(iniFilePath_, QSettings::IniFormat);
  return fn(settings);
}

QString CQtProfile::EncodeName(const std::string& name) {
  // QSettings splits keys at '/' and '\\'; '%' is escaped so that decoding is
  // exact.
  QString encoded;
  for (QChar c : FromUtf8(name)) {
    if (c == QLatin1Char('%'))
      encoded += QStringLiteral("%25");
    else if (c == QLatin1Char('/'))
      encoded += QStringLiteral("%2F");
    else if (c == QLatin1Char('\\'))
      encoded += QStringLiteral("%5C");
    else
      encoded += c;
  }
  return encoded;
}

std::string CQtProfile::DecodeName(const QString& key) {
  struct Escape {
    QStringView code;
    QChar character;
  };
  static constexpr Escape kEscapes[] = {{u"25", u'%'}, {u"2F", u'/'}, {u"5C", u'\\'}};
  QString decoded;
  for (qsizetype i = 0; i < key.size(); ++i) {
    bool escaped = false;
    if (key[i] == QLatin1Char('%') && i + 2 < key.size()) {
      const QStringView code = QStringView(key).mid(i + 1, 2);
      for (const Escape& escape : kEscapes) {
        if (code.compare(escape.code, Qt::CaseInsensitive) != 0) continue;
        decoded += escape.character;
        i += 2;
        escaped = true;
        break;
      }
    }
    if (!escaped) decoded += key[i];
  }
  return ToUtf8(decoded);
}

int CQtProfile::GetInt(const std::string& section, const std::string& name, int defaultValue) {
  return WithSettings([&](QSettings& settings) {
    const QVariant value = settings.value(KeyOf(section, name));
    if (!value.isValid()) return defaultValue;
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : defaultValue;
  });
}

void CQtProfile::WriteInt(const std::string& section, const std::string& name, int value) {
  WithSettings([&](QSettings& settings) {
    settings.setValue(KeyOf(section, name), value);
    settings.sync();
  });
}

std::string CQtProfile::GetString(const std::string& section, const std::string& name,
                                  const std::string& defaultValue) {
  return WithSettings([&](QSettings& settings) {
    const QVariant value = settings.value(KeyOf(section, name));
    if (!value.isValid()) return defaultValue;
    // A hand-edited ini line with unquoted commas reads back as a list.
    if (value.metaType().id() == QMetaType::QStringList)
      return ToUtf8(value.toStringList().join(QStringLiteral(", ")));
    return ToUtf8(value.toString());
  });
}

void CQtProfile::WriteString(const std::string& section, const std::string& name,
                             const std::string& value) {
  WithSettings([&](QSettings& settings) {
    settings.setValue(KeyOf(section, name), FromUtf8(value));
    settings.sync();
  });
}

std::vector<std::string> CQtProfile::ValueNames(const std::string& section) {
  return WithSettings([&](QSettings& settings) {
    settings.beginGroup(EncodeName(section));
    std::vector<std::string> names;
    for (const QString& key : settings.childKeys()) names.push_back(DecodeName(key));
    settings.endGroup();
    return names;
  });
}

void CQtProfile::DeleteValue(const std::string& section, const std::string& name) {
  WithSettings([&](QSettings& settings) {
    settings.remove(KeyOf(section, name));
    settings.sync();
  });
}

void CQtProfile::Flush() {
  WithSettings([](QSettings& settings) { settings.sync(); });
}

}  // namespace qor32
