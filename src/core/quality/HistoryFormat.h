#pragma once
// The time quality history file: a 64-byte header, then 64-byte records
// appended one after another, each either a second or a minute aggregate,
// each ending in its own CRC-32, little-endian throughout.
//
// Header: 0 magic "QOR32TQH", 8 u16 format version, 10 u16 header size,
// 12 u16 record size, 14 u16 zero, 16 i64 UTC second the file was made,
// 24-59 zero, 60 u32 CRC-32 of bytes 0-59.
//
// Second (kind 1): 0 u8 kind, 1 u8 flags (QualitySample::Flag), 2 i8 fix
// dimension, 3 i8 satellites used, 4 f32 reference distance m, 8 i64 UTC
// second, 16 i64 PC-UTC ns, 24 i64 clock step ns, 32 f32 receiver error ns,
// 36 f32 receiver accuracy ns, 40-59 zero, 60 u32 CRC-32 of bytes 0-59.
//
// Minute (kind 2): 0 u8 kind, 1 u8 flags (MinuteAggregate::Flag), 2 u8
// count, 3 u8 seconds, 4 u8 steps, 5 u8 phase index, 6 i8 satellites min,
// 7 i8 satellites max, 8 i64 minute start, 16 f32 min ns, 20 f32 mean ns,
// 24 f32 max ns, 28 f32 RMS ns, 32 i64 phase ns, 40 i64 step sum ns, 48 f32
// receiver error min ns, 52 f32 receiver error max ns, 56 f32 mean
// reference distance m, 60 u32 CRC-32 of bytes 0-59.
//
// A crash can leave a record half written at the end; the reader finds the
// tail that does not check and the file is cut there. A bad record between
// good ones is skipped, never read as data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quality/QualitySample.h"

namespace qor32 {

namespace history {
inline constexpr char kMagic[8] = {'Q', 'O', 'R', '3', '2', 'T', 'Q', 'H'};
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kRecordSize = 64;
inline constexpr std::uint8_t kSecondKind = 1;
inline constexpr std::uint8_t kMinuteKind = 2;
// What is kept: every second of the last 48 hours, every minute of the
// last year.
inline constexpr std::size_t kKeepSeconds = 48 * 3600;
inline constexpr std::size_t kKeepMinutes = 366 * 1440;
}  // namespace history

using HistoryRecord = std::array<std::uint8_t, history::kRecordSize>;

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

HistoryRecord EncodeHistoryHeader(std::int64_t createdUtc);
HistoryRecord EncodeSecondRecord(const QualitySample& sample);
HistoryRecord EncodeMinuteRecord(const MinuteAggregate& minute);

struct HistoryContents {
  enum class Verdict {
    New,      // empty, or a header cut short as it was made: start afresh
    Good,     // ours: read, perhaps with a damaged tail to cut
    Refused,  // another program's or another version's: leave it alone
  };
  Verdict verdict = Verdict::New;
  std::string problem;               // why it was refused
  std::size_t validBytes = 0;        // the file's good length: cut it here
  std::size_t damagedRecords = 0;    // bad records between good ones, skipped
  std::size_t secondRecords = 0;     // good records in the file
  std::size_t minuteRecords = 0;
  std::vector<QualitySample> seconds;    // the last keepSeconds, in file order
  std::vector<MinuteAggregate> minutes;  // the last keepMinutes, one per minute run
};

// Reads a history file's bytes. name is the file's name for the texts.
HistoryContents ReadHistory(std::span<const std::uint8_t> bytes, const std::string& name,
                            std::size_t keepSeconds = history::kKeepSeconds,
                            std::size_t keepMinutes = history::kKeepMinutes);

// The good records of a history, the last keepSeconds seconds and
// keepMinutes minutes in their order, behind the original header: the file
// to put in its place when it has grown past what is kept.
std::vector<std::uint8_t> CompactHistory(std::span<const std::uint8_t> bytes,
                                         std::size_t keepSeconds = history::kKeepSeconds,
                                         std::size_t keepMinutes = history::kKeepMinutes);

}  // namespace qor32
