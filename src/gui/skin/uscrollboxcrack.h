#pragma once

// A scroll box that can paint a fixed background picture, can be told not to
// erase its background, and hands every key to one event.

#include <QImage>
#include <QScrollArea>
#include <functional>
#include <memory>

namespace pelvaro {

class TScrollboxCrack;

// Paints the box's background picture once at the visible area's origin: the
// picture does not move with the scrolled content and is not tiled.
class TScrollboxBackgroundPainter
{
public:
    explicit TScrollboxBackgroundPainter(TScrollboxCrack *scrollBox);

    const QImage &Bitmap() const { return m_bitmap; }
    void SetBitmap(const QImage &bitmap);
    // Paints onto the given device (the box's viewport while it paints).
    void PaintOn(QPaintDevice *device);
    void RepaintBackground();

private:
    void Paint(QPainter &canvas);

    QImage m_bitmap;
    TScrollboxCrack *m_scrollBox;
};

class TScrollboxCrack : public QScrollArea
{
public:
    // Sender, key code (the handler may change it), shift state (always empty).
    using TKeyEvent = std::function<void(TScrollboxCrack *, int &, Qt::KeyboardModifiers)>;

    explicit TScrollboxCrack(QWidget *parent = nullptr);
    ~TScrollboxCrack() override;

    bool IsBackgroundErasing() const { return m_isBackgroundErasing; }
    void SetIsBackgroundErasing(bool erasing);

    TKeyEvent OnKeyDown;

    // Reading or writing creates the painter on first use.
    QImage BackgroundBitmap();
    void SetBackgroundBitmap(const QImage &bitmap);
    bool HasBackgroundPainter() const { return m_painter != nullptr; }

    void RepaintBackground();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    TScrollboxBackgroundPainter &Painter();
    void KeepContentTransparent();

    bool m_isBackgroundErasing = true;
    std::unique_ptr<TScrollboxBackgroundPainter> m_painter;
};

} // namespace pelvaro
