// The five files of a pay run, on the channels the run opens them on.
#ifndef KORVALIN_RUN_GAME_FILES_H_
#define KORVALIN_RUN_GAME_FILES_H_

#include <string_view>

#include "io/file_table.h"

namespace korvalin {

inline constexpr Channel kPlayerChannel = 1;
inline constexpr Channel kBankChannel = 2;
inline constexpr Channel kMessageChannel = 3;
inline constexpr Channel kConfigChannel = 4;
inline constexpr Channel kLogChannel = 5;

inline constexpr std::string_view kPlayerFileName = "QZDATA.DAT";
inline constexpr std::string_view kBankFileName = "MIRVAULT.DAT";
inline constexpr std::string_view kMessageFileName = "QZSMF.DAT";
inline constexpr std::string_view kConfigFileName = "KORVALIN.CFG";
inline constexpr std::string_view kLogFileName = "QZOPENG.DAT";

// The players a run walks, in this order.
inline constexpr int kFirstPlayer = 2;
inline constexpr int kLastPlayer = 150;

}  // namespace korvalin

#endif  // KORVALIN_RUN_GAME_FILES_H_
