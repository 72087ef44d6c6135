#pragma once

// The image editor opened on a generated 1200 x 800 PNG for an article whose
// group allows effects (or not), with message and error dialogs scripted and
// the customer's file checked unchanged at the end of every test.

#include "imagingfixture.h"
#include "qtdriver.h"
#include "support/imagingtools.h"

#include "gui/imaging/ufrmimageeditor.h"
#include "gui/imaging/ufrmimageeditorbrightness.h"
#include "gui/uinputquery.h"
#include "gui/umessagedlg.h"
#include "system/uexceptionhandler.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pelvaro::test {

struct FileStamp
{
    QByteArray sha;
    qint64 mtime = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp &) const = default;
};

inline FileStamp Stamp(const QString &file)
{
    struct stat st{};
    ::stat(QFile::encodeName(file).constData(), &st);
    return {Sha256(file), static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, st.st_ino};
}

class ImageEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_file = m_dir.file(QStringLiteral("photo.png"));
        MakePicture();
        m_before = Stamp(m_file);
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            m_messages << text;
            return int(mrOk);
        });
        SetErrorDialogShower([this](const QString &, const std::exception *e, int, bool) {
            m_errors << (e ? ExceptionMessage(*e) : QString());
        });
        m_editor.SetPointerService(&m_pointer);
    }
    void TearDown() override
    {
        SetMessageDlgHandler(nullptr);
        SetInputQueryHandler(nullptr);
        SetErrorDialogShower(nullptr);
        TImageEditorBrightnessController::DialogRunner = nullptr;
        // The editor only ever reads the customer's file.
        EXPECT_EQ(Stamp(m_file), m_before);
    }

    void Open(int width = 0, int height = 0, bool effects = true)
    {
        TArtikel a = TestArticle(width, height);
        TArtikelGruppe g;
        g.Name = QStringLiteral("Poster");
        g.SpecialEffects = effects;
        a.SetGruppe(g);
        m_editor.Open(m_file, a);
        m_editor.show();
    }

    // The customer's picture: a 1200 x 800 photo-like PNG with EXIF.
    virtual void MakePicture() { MakePhoto(m_file, 1200, 800); }

    // Replaces the generated photo by the picture (as PNG) before Open.
    void UsePicture(const QImage &picture)
    {
        ASSERT_TRUE(picture.save(m_file, "PNG"));
        m_before = Stamp(m_file);
    }

    QImage Current() { return m_editor.Image().ToImage(); }

    // The picture as ImageMagick's convert makes it from the file.
    QImage ByConvert(const QStringList &operation)
    {
        const QString out = m_dir.file(QStringLiteral("expected.png"));
        Convert(QStringList{m_file} + operation + QStringList{out});
        return ImageLibrary::TDecodedImage::Read(out).ToImage();
    }

    struct NoPointer : IPointerService
    {
        void Confine(const TImageRect &) override {}
        void Release() override {}
        void MoveTo(int, int) override {}
    } m_pointer;
    ImagingStation m_station;
    ScratchDir m_dir;
    QString m_file;
    FileStamp m_before;
    QStringList m_messages;
    QStringList m_errors;
    TFrmImageEditor m_editor;
    TQtDriver m_driver{&m_editor};
};


} // namespace pelvaro::test
