#pragma once
// ALSA's own error printing. SDL opens ALSA by itself; when there is no sound card ALSA writes a
// dozen lines of its own to standard error before SDL reports the failure, which the game view
// then states in one line ("No sound device ..."). This turns ALSA's lines into debug log lines.

namespace gv::detail {

/// Routes ALSA's error output into the log at debug level (shown with --verbose). Does nothing
/// where ALSA is not present. Safe to call more than once.
void routeAlsaErrorsToLog();

} // namespace gv::detail
