#pragma once

// Decoded skin pictures shared by the pages that show them. Hiding a page gives
// its bitmaps back, but the decoded picture stays here, so the next page that
// shows the same map or background takes it without decoding it again. Pictures
// that no page holds are kept only within a byte budget (least recently used go
// first); a file is decoded again when its time stamp or size changed.
// Safe to call from any thread; Prefetch decodes in the global thread pool.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace pelvaro {

namespace SkinImageCache {

// The picture of a skin file as TGraphicTools::LoadBitmap32 decodes it; raises
// as that does. Failures are not kept.
QImage DecodeFile(const QString &path);
// At least the top rows of the picture (all when rows is 0 or more than it
// has): a page using only the upper part of a map waits only for that part. A
// picture held or being decoded in full serves every such call.
QImage DecodeFileTop(const QString &path, int rows);
// Starts decoding the files (those not held yet) in worker threads, so that the
// DecodeFile of a page being built takes them ready or waits only for the rest.
void Prefetch(const QStringList &paths);
// Starts decoding the top rows of a file in a worker thread (nothing when it is
// held or being decoded already); a DecodeFileTop asking for no more rows
// meanwhile waits for it instead of decoding the file again.
void PrefetchTop(const QString &path, int rows);
// A picture held as bytes (the page's background stream), decoded to an opaque
// ARGB32 premultiplied picture; raises when the bytes do not decode.
QImage DecodeStream(const QByteArray &bytes);

// Bytes that pictures no page holds may keep (default 96 MiB); 0 keeps none.
void SetBudget(std::int64_t bytes);
// Drops every picture (tests; skin folder changed).
void Clear();
// How many pictures were decoded since the start (tests, benchmarks).
int DecodeCount();

} // namespace SkinImageCache

} // namespace pelvaro
