#pragma once

// A tile of the design step's choice lists (page layouts, backgrounds, user
// templates): a picture with an optional caption under it, selectable and
// markable. Each tile keeps its own copy of the object it shows, made by a
// handler of the object's kind, so the list's source may change meanwhile.

#include "gui/skin/uimagelistview.h"

#include <QFrame>
#include <QImage>
#include <functional>
#include <memory>

class QLabel;

namespace pelvaro {

class TPluginProjektPageLayout;
class TPluginProjektPageLayoutBackground;
class TPluginProjektUserTemplate;

class TImagePreviewDataHandler
{
public:
    virtual ~TImagePreviewDataHandler() = default;
    // A new, empty object of the kind.
    virtual std::shared_ptr<void> CreateData() const = 0;
    virtual void AssignData(const void *source, void *target) const = 0;
};

template <class T>
class TImagePreviewTypedDataHandler : public TImagePreviewDataHandler
{
public:
    using Type = T;
    std::shared_ptr<void> CreateData() const override { return std::make_shared<T>(); }
    void AssignData(const void *source, void *target) const override
    {
        static_cast<T *>(target)->Assign(*static_cast<const T *>(source));
    }
};

class TImagePreviewPageLayoutHandler : public TImagePreviewTypedDataHandler<TPluginProjektPageLayout>
{
};
// Made without loading: the copy takes what the source holds.
class TImagePreviewProjektUserTemplateHandler : public TImagePreviewTypedDataHandler<TPluginProjektUserTemplate>
{
};
class TImagePreviewPageLayoutBackgroundHandler
    : public TImagePreviewTypedDataHandler<TPluginProjektPageLayoutBackground>
{
};

class TFraImagePreview : public QFrame, public IImageListViewTile
{
    Q_OBJECT
public:
    static constexpr int CaptionHeight = 13; // the least; a larger caption font takes its own height

    TFraImagePreview(QWidget *owner, std::unique_ptr<TImagePreviewDataHandler> handler, const void *object,
                     int margin, const QImage &bitmap);
    // A tile of a handler class, copying the object.
    template <class Handler>
    static TFraImagePreview *Create(QWidget *owner, const typename Handler::Type &object, int margin,
                                    const QImage &bitmap)
    {
        return new TFraImagePreview(owner, std::make_unique<Handler>(), &object, margin, bitmap);
    }
    ~TFraImagePreview() override;

    void SetMargin(int margin);
    void SetCaption(const QString &text, int fontSize);
    // Replaces the picture; the tile keeps its size.
    void SetBitmap(const QImage &bitmap);
    bool GetSelected() const override { return m_selected; }
    void SetSelected(bool selected) override;
    bool Marked() const { return m_marked; }
    void SetMarked(bool marked);
    int Margin() const { return m_margin; }
    QString Caption() const;
    // The tile's own copy of the shown object.
    template <class T>
    T *DataAs() const
    {
        return static_cast<T *>(m_data.get());
    }
    QColor Colour() const;

    QLabel *imgPreview = nullptr;
    QLabel *lblCaption = nullptr; // made with the first caption

    std::function<void(TFraImagePreview *)> OnClick;
    std::function<void(TFraImagePreview *)> OnDblClick;
    // Presses on the picture in the tile's coordinates, moves and releases in the picture's.
    std::function<void(TFraImagePreview *, Qt::MouseButton, QPoint)> OnMouseDown;
    std::function<void(TFraImagePreview *, Qt::MouseButtons, QPoint)> OnMouseMove;
    std::function<void(TFraImagePreview *, Qt::MouseButton, QPoint)> OnMouseUp;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void UpdateLayout();
    void UpdateColour();
    void Clicked();

    std::unique_ptr<TImagePreviewDataHandler> m_handler;
    std::shared_ptr<void> m_data;
    QImage m_bitmap;
    int m_margin = 0;
    bool m_selected = false;
    bool m_marked = false;
};

} // namespace pelvaro
