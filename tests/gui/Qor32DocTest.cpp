#include "gui/Qor32Doc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qor32 {
namespace {

class Qor32DocTest : public testing::Test {
 protected:
  QString Path() const { return dir_.filePath(QStringLiteral("sub/Qor32.qor")); }
  void WriteRaw(const QByteArray& bytes) {
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  std::optional<DocObject> Reload() {
    CQor32Doc doc(Path());
    doc.OpenDocument();
    return doc.PersistedObject();
  }
  QTemporaryDir dir_;
};

TEST_F(Qor32DocTest, ObjectRoundTripsWithItsClassTagAndBinaryPayload) {
  const std::string payload("horizon\0\n\xff trace\r\n", 19);
  CQor32Doc doc(Path());
  doc.PersistedObject() = DocObject{"CSatelliteViewChartDialog", payload};
  ASSERT_TRUE(doc.SaveDocument());  // makes the missing directory too
  EXPECT_EQ(Reload(), (DocObject{"CSatelliteViewChartDialog", payload}));
}

TEST_F(Qor32DocTest, EmptySlotRoundTripsAndAMissingFileIsEmpty) {
  EXPECT_EQ(Reload(), std::nullopt);
  CQor32Doc doc(Path());
  doc.PersistedObject() = DocObject{"Old", "x"};
  ASSERT_TRUE(doc.SaveDocument());
  doc.PersistedObject().reset();
  ASSERT_TRUE(doc.SaveDocument());
  EXPECT_EQ(Reload(), std::nullopt);
}

TEST_F(Qor32DocTest, DamagedOrForeignFilesLoadAsAnEmptySlot) {
  const QByteArray good = CQor32Doc::Serialize(DocObject{"Tag", "12345"});
  const QByteArray damaged[] = {
      QByteArray(),
      QByteArray("garbage"),
      QByteArray("QOR32DOC 2\nEMPTY\n"),  // a later format
      QByteArray("QOR32DOC 1\n"),         // cut after the magic
      QByteArray("QOR32DOC 1\nEMPTY\ntrailing"),
      good.left(good.size() - 1),  // payload cut short
      good + "x",                  // payload longer than said
      QByteArray("QOR32DOC 1\nOBJECT Tag -5\n12345"),
      QByteArray("QOR32DOC 1\nOBJECT Tag 99999999999999999999999\n"),
      QByteArray("QOR32DOC 1\nOBJECT  5\n12345"),  // no class tag
      QByteArray("QOR32DOC 1\nOBJECT Tag\n"),
      QByteArray("\x80\x00\x01\x02"
                 "MFC archive",
                 15),
  };
  for (const QByteArray& bytes : damaged) {
    QDir().mkpath(dir_.filePath(QStringLiteral("sub")));
    WriteRaw(bytes);
    CQor32Doc doc(Path());
    doc.PersistedObject() = DocObject{"Stale", "left from before"};
    doc.OpenDocument();
    EXPECT_EQ(doc.PersistedObject(), std::nullopt) << bytes.toStdString();
  }
  WriteRaw(good);
  EXPECT_EQ(Reload(), (DocObject{"Tag", "12345"}));
}

TEST_F(Qor32DocTest, FileStartsWithTheVersionedMagicLine) {
  EXPECT_EQ(CQor32Doc::Serialize(std::nullopt), QByteArray("QOR32DOC 1\nEMPTY\n"));
  EXPECT_EQ(CQor32Doc::Serialize(DocObject{"T", "ab"}), QByteArray("QOR32DOC 1\nOBJECT T 2\nab"));
}

TEST_F(Qor32DocTest, DefaultFileIsInTheApplicationDataDirectory) {
  const QString path = CQor32Doc::DefaultFilePath();
  EXPECT_TRUE(path.endsWith(QStringLiteral("/Qor32.qor"))) << path.toStdString();
  EXPECT_TRUE(path.contains(QStringLiteral("Qor32/"))) << path.toStdString();
}

}  // namespace
}  // namespace qor32
