#include "gui/ManualSatelliteSelect.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QVBoxLayout>
#include <charconv>
#include <optional>
#include <string>

#include "gui/AppInfo.h"
#include "gui/Help.h"
#include "receiver/RxModeRules.h"

namespace qor32 {
namespace {

// The check boxes are controls 1189 to 1196; the edits 1197 for channel 1
// and 1182 to 1188 for channels 2 to 8.
int DisableControl(int channel) { return 1188 + channel; }
int IdControl(int channel) { return channel == 1 ? 1197 : 1180 + channel; }

std::optional<int> ParseId(const QString& text) {
  const std::string s = text.trimmed().toStdString();
  int value = 0;
  const char* begin = s.data();
  if (!s.empty() && s[0] == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, s.data() + s.size(), value);
  if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (value < 0 || value > kManualSatHighestId) return std::nullopt;
  return value;
}

}  // namespace

CManualSatelliteSelect::CManualSatelliteSelect(IProfile& profile, QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent), profile_(profile) {
  setWindowTitle(QStringLiteral("Satellite Select"));
  if (auto stored = ParseManualSatData(profile_.GetString(kManualSatSelectSection, kManualSatSelectValue, "")))
    channels_ = *stored;

  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Channel Assignments"), this);
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(QStringLiteral("Disable"), group), 0, 0, Qt::AlignLeft | Qt::AlignBottom);
  auto* heading = new QLabel(QStringLiteral("Satellite\nID"), group);
  heading->setAlignment(Qt::AlignCenter);
  grid->addWidget(heading, 0, 1, Qt::AlignCenter | Qt::AlignBottom);
  for (int channel = 1; channel <= kManualSatChannels; ++channel) {
    auto* box = new QCheckBox(QString::number(channel), group);
    box->setObjectName(QStringLiteral("control%1").arg(DisableControl(channel)));
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QStringLiteral("control%1").arg(IdControl(channel)));
    edit->setAlignment(Qt::AlignRight);
    edit->setMaxLength(3);
    edit->setFixedWidth(56);
    disable_[channel - 1] = box;
    ids_[channel - 1] = edit;
    grid->addWidget(box, channel, 0);
    grid->addWidget(edit, channel, 1, Qt::AlignCenter);
  }
  layout->addWidget(group);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  clearAll_ = buttons->addButton(QStringLiteral("Clear All"), QDialogButtonBox::ResetRole);
  clearAll_->setObjectName(QStringLiteral("control1198"));
  clearAll_->setAutoDefault(false);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CManualSatelliteSelect::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CManualSatelliteSelect::reject);
  connect(clearAll_, &QPushButton::clicked, this, [this] {
    channels_ = {};
    Show();
  });
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { OpenHelpFor(this); });

  Show();
}

void CManualSatelliteSelect::Show() {
  for (int n = 0; n < kManualSatChannels; ++n) {
    disable_[n]->setChecked(channels_[n].disabled != 0);
    ids_[n]->setText(QString::number(channels_[n].satelliteId));
  }
}

void CManualSatelliteSelect::accept() {
  ManualSatChannels taken{};
  for (int n = 0; n < kManualSatChannels; ++n) {
    const auto id = ParseId(ids_[n]->text());
    if (!id) {
      ids_[n]->setFocus();
      ids_[n]->selectAll();
      const QString text = QString::fromStdString(IntegerRangeMessage(0, kManualSatHighestId));
      if (QMessageBox* open = Warning()) {
        open->setText(text);
      } else {
        warning_ = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(kAppKey), text, QMessageBox::Ok, this);
        warning_->setAttribute(Qt::WA_DeleteOnClose);
        warning_->open();
      }
      return;
    }
    taken[n] = {disable_[n]->isChecked() ? 1 : 0, *id};
  }
  channels_ = taken;
  profile_.WriteString(kManualSatSelectSection, kManualSatSelectValue, FormatManualSatData(channels_));
  CPersistentDialog::accept();
}

QMessageBox* CManualSatelliteSelect::Warning() const {
  return warning_ && warning_->isVisible() ? warning_.data() : nullptr;
}

}  // namespace qor32
