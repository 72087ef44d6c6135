// templatepics <table> <folder>: draws every picture the table lists into the
// folder (sub-folders created). One line per picture, "#" starts a comment:
//
//   <relative path> <width>x<height> <kind> <colour> <colour> [caption]
//
// kinds: "verlauf"  a diagonal gradient between the two colours with soft rings
//                   and the caption (a background or its preview; JPEG or PNG
//                   after the extension)
//        "rahmen"   a transparent picture with a frame in the first colour and a
//                   thin inner line in the second (an overlay; PNG)
//        "verlaufimrahmen"  a "verlauf" shown under a "rahmen" of its size: its
//                   caption stands inside the frame's opening
//
// Pictures are written to a temporary name and renamed, so an interrupted build
// leaves no half picture behind.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace {

struct Picture
{
    QString path;
    QSize size;
    QString kind;
    QColor first;
    QColor second;
    QString caption;
};

// The width of the frame a "rahmen" of that size draws.
int frameWidth(int w, int h)
{
    return std::max(2, std::min(w, h) / 25);
}

bool parse(const QString &line, Picture &picture)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(\S+)\s+(\d+)x(\d+)\s+(verlaufimrahmen|verlauf|rahmen)\s+(#[0-9a-fA-F]{6})\s+(#[0-9a-fA-F]{6})\s*(.*)$)"));
    const auto m = form.match(line);
    if (!m.hasMatch())
        return false;
    picture.path = m.captured(1);
    picture.size = QSize(m.captured(2).toInt(), m.captured(3).toInt());
    picture.kind = m.captured(4);
    picture.first = QColor(m.captured(5));
    picture.second = QColor(m.captured(6));
    picture.caption = m.captured(7).trimmed();
    return !picture.path.contains(QStringLiteral("..")) && !QDir::isAbsolutePath(picture.path)
        && picture.size.width() > 0 && picture.size.height() > 0 && picture.size.width() <= 8000
        && picture.size.height() <= 8000;
}

QImage draw(const Picture &p)
{
    const int w = p.size.width();
    const int h = p.size.height();
    QImage image(p.size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (p.kind == u"verlauf" || p.kind == u"verlaufimrahmen") {
        QLinearGradient g(0, 0, w, h);
        g.setColorAt(0, p.first);
        g.setColorAt(1, p.second);
        painter.fillRect(image.rect(), g);
        painter.setPen(Qt::NoPen);
        const int unit = std::min(w, h);
        for (int i = 0; i < 4; ++i) {
            QColor ring = i % 2 ? p.first.lighter(115) : p.second.lighter(110);
            ring.setAlpha(70);
            painter.setBrush(ring);
            const int r = unit * (3 + i * 2) / 14;
            painter.drawEllipse(QPoint(w * (2 + i * 3) / 12, h * (9 - i * 2) / 10), r, r);
        }
        if (!p.caption.isEmpty()) {
            QFont font(QStringLiteral("DejaVu Sans"));
            // A small label in the top margin: the demo layouts keep that band
            // free, while their titles and years stand at the bottom.
            font.setPixelSize(std::max(8, unit / 16));
            painter.setFont(font);
            painter.setPen(p.first.lightness() > 140 ? QColor(60, 60, 60) : QColor(250, 250, 250));
            // Under a frame the label stands clear below its inner line.
            const int inset = p.kind == u"verlaufimrahmen" ? frameWidth(w, h) * 3 : unit / 60;
            painter.drawText(image.rect().adjusted(inset, inset, -inset, -inset),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, p.caption);
        }
    } else {
        const int frame = frameWidth(w, h);
        QPen outer(p.first, frame);
        outer.setJoinStyle(Qt::MiterJoin);
        painter.setPen(outer);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(frame / 2.0, frame / 2.0, w - frame, h - frame));
        painter.setPen(QPen(p.second, std::max(1, frame / 4)));
        painter.drawRect(QRectF(frame * 1.6, frame * 1.6, w - frame * 3.2, h - frame * 3.2));
    }
    painter.end();
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: templatepics <table> <folder>\n");
        return 2;
    }
    QFile table(args.at(1));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "templatepics: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QDir root(args.at(2));
    int lineNumber = 0;
    while (!table.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(table.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        Picture picture;
        if (!parse(line, picture)) {
            std::fprintf(stderr, "templatepics: %s:%d: not a picture line\n", qPrintable(args.at(1)), lineNumber);
            return 1;
        }
        const QString path = root.filePath(picture.path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image = draw(picture);
        const QByteArray format = QFileInfo(path).suffix().toLower() == u"png" ? "PNG" : "JPEG";
        if (format == "JPEG")
            image = image.convertToFormat(QImage::Format_RGB32);
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !image.save(&out, format.constData(), 85) || !out.commit()) {
            std::fprintf(stderr, "templatepics: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
