// The data log writers against files kept in memory: the fixed lines of each
// kind, the "Rinex Data" hold slots, and every failure reported.
#include "logging/DataLogs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "engine/ReceiverEngine.h"
#include "link/LinkThreads.h"
#include "logging/LogFormats.h"
#include "sim/MemoryPort.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"

namespace qor32 {
namespace {

class CMemoryLogFiles : public ILogFileSystem {
 public:
  struct File {
    std::string bytes;
    int writeError = 0;
    int syncError = 0;
    int syncs = 0;
  };
  std::unique_ptr<ILogFile> Open(const std::string& path, LogOpenMode mode, int* error) override {
    if (openError != 0) {
      *error = openError;
      return nullptr;
    }
    File& f = files[path];
    if (mode == LogOpenMode::Truncate) f.bytes.clear();
    return std::make_unique<Handle>(f);
  }
  struct Handle : ILogFile {
    explicit Handle(File& f) : file(f) {}
    int Write(std::string_view b) override {
      if (file.writeError) return file.writeError;
      file.bytes += b;
      return 0;
    }
    int Sync() override {
      ++file.syncs;
      return file.syncError;
    }
    File& file;
  };
  std::map<std::string, File> files;
  int openError = 0;
};

constexpr std::string_view kTime = "Mon Nov 30 12:00:00 2026";

class DataLogsTest : public testing::Test {
 protected:
  DataLogsTest() {
    engine_.SetInterfaceType(kMotorolaBinary);
    engine_.State().channelCount = 12;
    engine_.SetLogs(&logs_);
  }
  ~DataLogsTest() override { engine_.SetLogs(nullptr); }
  bool Open(int type, bool isNew, LogTypeSettings settings = {}) {
    return logs_.OpenLog(type, isNew, "/logs/Qor32Log", settings);
  }
  std::string& Bytes() { return files_.files["/logs/Qor32Log"].bytes; }
  std::vector<std::string> Sent() {
    std::vector<std::string> sent;
    while (!engine_.Link().transmitList.IsEmpty()) sent.push_back(OnTheWire(engine_.Link().transmitList.RemoveHead()));
    return sent;
  }

  test::FakeClock clock_;
  test::MemoryProfile profile_;
  test::RecordingUiSink ui_;
  CMemoryPortFactory ports_;
  CReceiverEngine engine_{clock_, profile_, ui_, ports_};
  CMemoryLogFiles files_;
  CDataLogs logs_{engine_, files_, "Version 2.7.22"};
};

TEST(LogFormats, PvtColumnHeadersByReceiverFamily) {
  const std::string head12 =
      "month,day,year,hour,minutes,seconds,lat(mas),long(mas),height,height_msl,velocity_3D,velocity_2D,"
      "heading,dop_type,dop,vis_sats,tracked_sats,rcvr_status,ID_tag,"
      "svid_1,ch_mode_1,sig_str_1,iode_1,ch_stat_1,svid_2,ch_mode_2,sig_str_2,iode_2,ch_stat_2,"
      "svid_3,ch_mode_3,sig_str_3,iode_3,ch_stat_3,svid_4,ch_mode_4,sig_str_4,iode_4,ch_stat_4,"
      "svid_5,ch_mode_5,sig_str_5,iode_5,ch_stat_5,svid_6,ch_mode_6,sig_str_6,iode_6,ch_stat_6,"
      "svid_7,ch_mode_7,sig_str_7,iode_7,ch_stat_7,svid_8,ch_mode_8,sig_str_8,iode_8,ch_stat_8,"
      "svid_9,ch_mode_9,sig_str_9,iode_9,ch_stat_9,svid_10,ch_mode_10,sig_str_10,iode_10,ch_stat_10,"
      "svid_11,ch_mode_11,sig_str_11,iode_11,ch_stat_11,svid_12,ch_mode_12,sig_str_12,iode_12,ch_stat_12,"
      "reserved,reserved,clock_bias,oscillator_offset,temperature,UTC_Data,GMT_Data\n";
  const std::string head8 =
      "month,day,year,hour,minutes,seconds,lat(mas),long(mas),height,height_msl,velocity,heading,dop_type,dop,"
      "vis_sats,tracked_sats,rcvr_status,"
      "svid_1,ch_mode_1,sig_str_1,ch_stat_1,svid_2,ch_mode_2,sig_str_2,ch_stat_2,"
      "svid_3,ch_mode_3,sig_str_3,ch_stat_3,svid_4,ch_mode_4,sig_str_4,ch_stat_4,"
      "svid_5,ch_mode_5,sig_str_5,ch_stat_5,svid_6,ch_mode_6,sig_str_6,ch_stat_6";
  const std::string nmea =
      "hour,minutes,seconds,lat_deg,lat_min,lat_dir,long_deg,long_min,long_dir,quality,no_tracked,HDOP,"
      "height_msl,height_units,geoid_sep,geoid_sep_units,DGPS_age,DGPS_Ref_Stn_id\n";
  struct Case {
    int type, channels;
    std::string header;
  } cases[] = {
      {kMotorolaBinary, 12, head12},
      {kMotorolaBinaryRxOnly, 12, head12},
      {kMotorolaBinary, 8, head8 + ",svid_7,ch_mode_7,sig_str_7,ch_stat_7,svid_8,ch_mode_8,sig_str_8,ch_stat_8\n"},
      {kMotorolaBinaryRxOnly, 6, head8 + "\n"},
      {kMotorolaNmea, 0, nmea},
      {kGarminNmea, 12, nmea},
      {kGenericNmea, 0, nmea},
      {5, 0, nmea},
      {kCmcAllstar, 12, ""},
      {kMotorolaLoran, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PvtColumnHeader(c.type, c.channels), c.header) << c.type << " " << c.channels;
}

TEST_F(DataLogsTest, OpenedAndClosedLinesOfEachKind) {
  struct Case {
    int type;
    bool isNew;
    std::string bytes;
  } cases[] = {
      {kLogRaw, true,
       "; Opened Qor32 Version 2.7.22 Raw Data Log at Mon Nov 30 12:00:00 2026 UTC\n"
       "; Closed Qor32 Version 2.7.22 Log at Mon Nov 30 12:00:00 2026 UTC\n"},
      {kLogPvt, true,
       "; Opened Qor32 Version 2.7.22 PVT Data Log at Mon Nov 30 12:00:00 2026 UTC\n" +
           PvtColumnHeader(kMotorolaBinary, 12) +
           "; Closed Qor32 Version 2.7.22 Log at Mon Nov 30 12:00:00 2026 UTC\n"},
      {kLogPvt, false,
       "; Opened QOR32 Version 2.7.22 PVT Data Log at Mon Nov 30 12:00:00 2026 UTC\n" +
           PvtColumnHeader(kMotorolaBinary, 12) +
           "; Closed Qor32 Version 2.7.22 Log at Mon Nov 30 12:00:00 2026 UTC\n"},
      {kLogNmeaCommon, false,
       "$PVTQM Opened Qor32 Version 2.7.22 Log at Mon Nov 30 12:00:00 2026 UTC\n"
       "$PVTQM Closed Qor32 Version 2.7.22 Log at Mon Nov 30 12:00:00 2026 UTC\n"},
      {kLogBinary, true, ""},
  };
  for (const Case& c : cases) {
    files_.files.clear();
    ASSERT_TRUE(Open(c.type, c.isNew));
    EXPECT_TRUE(logs_.AnyOpen());
    EXPECT_FALSE(Open(kLogRaw, true)) << "a second log while one is open";
    EXPECT_TRUE(logs_.CloseLogs());
    EXPECT_FALSE(logs_.CloseLogs());
    EXPECT_EQ(Bytes(), c.bytes) << c.type;
  }
}

TEST_F(DataLogsTest, TextLinesOnlyInLoggingSecondsAndNeverEmpty) {
  ASSERT_TRUE(Open(kLogRaw, true));
  Bytes().clear();
  engine_.State().logSecond = false;
  logs_.WriteRawLine("-> not logged");
  engine_.State().logSecond = true;
  logs_.WriteRawLine("-> @@Ha one\r\n");
  logs_.WriteRawLine("");
  logs_.WriteRawLine("\r\n");
  logs_.WritePvtLine("a PVT line goes to the PVT log only");
  EXPECT_EQ(Bytes(), "-> @@Ha one\n");
}

TEST_F(DataLogsTest, BinaryRecordsCarryTheChecksumAndLineEnd) {
  ASSERT_TRUE(Open(kLogBinary, true));
  engine_.State().logSecond = true;
  logs_.WriteBinaryMessage(std::string("@@Bo\x01", 5));
  engine_.State().logSecond = false;
  logs_.WriteBinaryMessage("@@Hb-skipped");
  // 'B' ^ 'o' ^ 0x01 = 0x2C
  EXPECT_EQ(Bytes(), std::string("@@Bo\x01\x2C\r\n", 8));
}

TEST_F(DataLogsTest, RinexHoldsPositionAndStatusUntilTheMeasurement) {
  ASSERT_TRUE(Open(kLogRinex, true));
  EXPECT_EQ(Sent(), (std::vector<std::string>{std::string("@@Eg\x01", 5) + char('E' ^ 'g' ^ 1) + "\r\n",
                                              std::string("@@Bi\x01", 5) + char('B' ^ 'i' ^ 1) + "\r\n"}));
  engine_.State().logSecond = true;
  logs_.WriteBinaryMessage("@@EaFIRST");
  logs_.WriteBinaryMessage("@@EaSECOND");
  logs_.WriteBinaryMessage("@@EkSTATUS");
  logs_.WriteBinaryMessage("@@AwDROPPED");
  EXPECT_EQ(Bytes(), "") << "held, not written";
  logs_.WriteBinaryMessage("@@EgMEAS");
  logs_.WriteBinaryMessage("@@HaPOS");
  // Outside a logging second the slots are emptied without writing.
  engine_.State().logSecond = false;
  logs_.WriteBinaryMessage("@@BaOLD");
  logs_.WriteBinaryMessage("@@BgMEAS");
  engine_.State().logSecond = true;
  logs_.WriteBinaryMessage("@@BgNEXT");
  EXPECT_EQ(Bytes(), BinaryLogRecord("@@EaSECOND") + BinaryLogRecord("@@EkSTATUS") + BinaryLogRecord("@@EgMEAS") +
                         BinaryLogRecord("@@HaPOS") + BinaryLogRecord("@@BgNEXT"));
  EXPECT_TRUE(logs_.CloseLogs());
  EXPECT_EQ(Sent(), (std::vector<std::string>{std::string("@@Eg\x00", 5) + char('E' ^ 'g') + "\r\n",
                                              std::string("@@Bi\x00", 5) + char('B' ^ 'i') + "\r\n"}));
}

TEST_F(DataLogsTest, FailuresAreReportedWithTheSystemsReason) {
  files_.openError = EACCES;
  EXPECT_FALSE(Open(kLogRaw, true));
  EXPECT_FALSE(logs_.AnyOpen());
  const std::string reason = std::strerror(EACCES);
  EXPECT_NE(ui_.statusMessage.find(reason), std::string::npos) << ui_.statusMessage;
  ASSERT_FALSE(ui_.Raw().empty());
  EXPECT_NE(ui_.Raw().back().find("/logs/Qor32Log"), std::string::npos);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].first, MessageIcon::Warning);

  files_.openError = EWOULDBLOCK;
  EXPECT_FALSE(Open(kLogRaw, true));
  EXPECT_NE(ui_.statusMessage.find("in use by another program"), std::string::npos) << ui_.statusMessage;

  // A failed minute flush stops logging, says so, and later flushes do nothing.
  files_.openError = 0;
  ASSERT_TRUE(Open(kLogPvt, true));
  files_.files["/logs/Qor32Log"].syncError = ENOSPC;
  logs_.FlushLogs();
  EXPECT_FALSE(logs_.Active());
  EXPECT_FALSE(logs_.Schedule().open);
  EXPECT_NE(ui_.statusMessage.find(std::strerror(ENOSPC)), std::string::npos) << ui_.statusMessage;
  logs_.FlushLogs();
  EXPECT_EQ(files_.files["/logs/Qor32Log"].syncs, 1);
  EXPECT_TRUE(logs_.AnyOpen()) << "Close stays available";
  logs_.CloseLogs();

  // A failed write stops logging too.
  ASSERT_TRUE(Open(kLogRaw, true));
  files_.files["/logs/Qor32Log"].writeError = EIO;
  engine_.State().logSecond = true;
  logs_.WriteRawLine("-> lost");
  EXPECT_FALSE(logs_.Active());
  EXPECT_NE(ui_.statusMessage.find(std::strerror(EIO)), std::string::npos) << ui_.statusMessage;
}

TEST_F(DataLogsTest, ScheduleFollowsTheDialogsChoices) {
  EXPECT_EQ(logs_.Schedule().everySeconds, 0) << "nothing per second without a log";
  LogTypeSettings settings;
  settings.comboIndex = 6;
  settings.periodSeconds = LogPeriodOfIndex(6);
  settings.offsetChoice = kPlusOneSecond;
  settings.useGpsSeconds = 1;
  ASSERT_TRUE(Open(kLogNmeaCommon, true, settings));
  const LogSchedule s = logs_.Schedule();
  EXPECT_TRUE(s.open);
  EXPECT_TRUE(s.nmeaOpen);
  EXPECT_EQ(s.everySeconds, 10);
  EXPECT_EQ(s.secondShift, -1);
  EXPECT_TRUE(s.useGpsSecond);
  logs_.FlushLogs();
  EXPECT_TRUE(logs_.Active());
  EXPECT_EQ(files_.files["/logs/Qor32Log"].syncs, 1);
}

}  // namespace
}  // namespace qor32
