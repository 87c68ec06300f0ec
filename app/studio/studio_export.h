// What the studio saves and copies: the track through velmora-pitch's own
// writers (analysis/track_format.h), so that a saved track is the bytes
// `velmora-pitch --analysis METHOD -f FORMAT FILE` writes for the file
// opened (a selection: those lines cut to its frames, as
// format_track_frames cuts them); the view as a PNG picture by the encoder
// velmora-headless writes its pictures with (image/png_encode.h), so that
// the two are the same bytes for the same view; and the status line's
// readout on the clipboard. Each goes through the host's seams (AppHost's
// save dialog, file_saved and set_clipboard); a failure shows its reason
// in the message box, as a refused file does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/track_format.h"
#include "app/app.h"

// The format a track's file name asks for by its extension, case ignored:
// ".PitchTier" and ".jams" theirs, any other (".csv", none) CSV.
TrackFormatId studio_export_format_of(const char* path);

// The name the save dialog offers: the sound's file name without its
// folders, its extension replaced by `extension` ("take.wav" gives
// "take.csv"); "velmora" and the extension without a sound.
void studio_export_suggest(const char* sound_path, const char* extension, char out[APP_PATH_SIZE]);

// The track's text in `format`: frames [first, end) of the `frames`
// estimates `hz` (with the method's `confidence`, or null) of a sound of
// `size` bytes (two channels when `stereo`), each frame at the time the
// analysis placed it, and `name` where the format records its source.
std::string studio_export_track_text(const float* hz, const float* confidence, int32_t frames, int32_t size,
                                     int32_t stereo, int32_t first, int32_t end, TrackFormatId format,
                                     const std::string& name);

// Writes `size` bytes to `path`, through a temporary name beside it that
// is renamed once the bytes are on file, so that a full disk never leaves
// a cut file under the name. Returns 1, or 0 with the system's reason in
// `why` (and nothing left behind).
int32_t studio_export_write(const char* path, const void* data, size_t size, char why[APP_REASON_SIZE]);

// Ctrl+S: the save dialog, then the track of the selection's frames (or of
// the whole file, with nothing selected) in the format of the chosen name.
// Nothing without an analysed track.
void studio_export_save_track(AppState* app);

// Ctrl+E and Shift+Ctrl+E (called after the frame that follows the key):
// the save dialog, then the screen as that frame drew it (plot, axes, labels, overview and status line) as a PNG,
// every pixel `scale` x `scale` (1 or 2).
void studio_export_save_picture(AppState* app, int32_t scale);

// Ctrl+C: the status line as it reads now on the clipboard.
void studio_export_copy(AppState* app);
