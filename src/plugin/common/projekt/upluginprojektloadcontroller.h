#pragma once

// Reading a saved project back: its definition, the template it was made
// from, and its pages, each checked against the template and repaired where
// something is gone (a layout, background, border, image), with one load
// message per repair. Stored image paths are trusted only in their own place:
// "save" paths as save\<this project>\<name>, "temp" paths inside the image
// target folder, user-template paths as vorlagen.usr\<template>\<name>;
// anything else counts as a missing image.

#include "plugin/common/projekt/upluginprojektloadmessage.h"

#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelvaro {

class TPluginProduktKategorie;
class TPluginProjektDefinition;
class TPluginProjektFileBatch;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutArea;
class TPluginProjektPageLayoutUpgradeController;

using TPluginProjektLoadMessages = std::vector<std::unique_ptr<TPluginProjektLoadMessage>>;
// Whether the border catalogue offers a border with that parameter.
using TPluginBorderCheck = std::function<bool(const QString &id, const QString &parameter)>;
// The check every load makes unless told otherwise: the station's border
// catalogue (with the borders of installed theme packages) offers the border,
// its folder exists and the parameter is one of its values.
TPluginBorderCheck CatalogueBorderCheck();
using TPluginUpgradeControllerFactory = std::function<std::unique_ptr<TPluginProjektPageLayoutUpgradeController>()>;
class TPluginProjektPageLayoutImageArea;
// A picture an image area names in the image target folder is gone: the
// path of a picture made again for it there (the area takes it), or empty
// (the area loses its picture, as without).
using TPluginMissingPicture = std::function<QString(const TPluginProjektPageLayoutImageArea &area)>;

class TPluginProjektPageLayoutLoadController
{
public:
    TPluginProjektPageLayoutLoadController() = default;
    // Closes the pictures opened ahead that Execute did not look at.
    ~TPluginProjektPageLayoutLoadController();
    TPluginProjektPageLayoutLoadController(const TPluginProjektPageLayoutLoadController &) = delete;
    TPluginProjektPageLayoutLoadController &operator=(const TPluginProjektPageLayoutLoadController &) = delete;

    QString ClassName() const { return QStringLiteral("TPluginProjektPageLayoutLoadController"); }

    // Loads and repairs one page file; false when the page is dropped (never
    // filled). Errors: "%s.Execute".
    bool Execute(const QString &folder, const QString &fileName, const QString &imageTargetDir,
                 const TPluginProjektDefinition &definition, int pageIndex);
    // The first step of Execute (the page file read into PageLayout) taken
    // ahead of it, from the file's bytes when the caller read them already
    // (bytes, else nullptr); Execute then goes on from there and raises what
    // this step failed with. Answers whether it succeeded.
    bool ReadAhead(const QString &folder, const QString &fileName, const TPluginProjektDefinition &definition,
                   const QByteArrayView *bytes);

    QString WorkingRootDir;
    bool CopyImages = true;
    bool VerifyImages = false;
    // The project whose folder "save" paths must name; empty: any project.
    QString ProjektId;
    TPluginProjektLoadMessages *Messages = nullptr;
    // Empty: borders are kept unchecked.
    TPluginBorderCheck BorderCheck = CatalogueBorderCheck();
    TPluginUpgradeControllerFactory UpgradeControllerClass;
    // Empty: a missing picture is dropped from its area.
    TPluginMissingPicture MissingPicture;
    std::unique_ptr<TPluginProjektPageLayout> PageLayout;
    int PageIndex = 0;
    // The image target folder held open by the caller, or -1: a picture named
    // directly in it is then looked at by its name alone.
    int ImageTargetDirHandle = -1;

    // Queues in batch the opens of the pictures of PageLayout (read ahead)
    // that lie right in the image target folder, for Execute to look at;
    // their files are then closed through batch as well. The controller must
    // stay where it is until the batch has run.
    void QueuePictureOpens(const QString &imageTargetDir, TPluginProjektFileBatch &batch);

private:
    // A picture of an image area opened ahead: its stored name and path as
    // the area had them, where its name in the folder starts in m_names, and
    // the descriptor (or -errno) the open gave.
    struct TOpenedPicture
    {
        const TPluginProjektPageLayoutArea *Area = nullptr;
        QString Stored;
        QString Path;
        size_t NameAt = 0;
        int Fd = -1;
    };

    void ReadPage(const QString &folder, const QString &fileName, const TPluginProjektDefinition &definition,
                  const QByteArrayView *bytes);
    TOpenedPicture *OpenedPicture(const TPluginProjektPageLayoutArea *area, const QString &stored);
    void ClosePicture(int fd) const;

    void CloseOpenedPictures();
    void AddMessage(std::uint8_t type, int sideType, const QString &fileName, const QString &text,
                    const TPluginProjektDefinition &definition);
    bool IsTrustedPath(const QString &stored, int location, const QString &imageTargetDir) const;

    bool m_readAhead = false;
    std::exception_ptr m_readFailure;
    std::vector<TOpenedPicture> m_opened;
    // The opened pictures' names one after another, each ended by a zero.
    std::string m_names;
    size_t m_nextOpened = 0;
    TPluginProjektFileBatch *m_closer = nullptr;
};

// The templates read for several loads in a row (the parts of a combination
// brought back at once): a template the parts share is read and joined with
// the theme packages once, and each load works on a copy of it as read. Kept
// by the caller for those loads only; a template changed on disk meanwhile is
// not read again.
class TPluginProjektTemplateCache
{
public:
    TPluginProjektTemplateCache();
    ~TPluginProjektTemplateCache();
    TPluginProjektTemplateCache(const TPluginProjektTemplateCache &) = delete;
    TPluginProjektTemplateCache &operator=(const TPluginProjektTemplateCache &) = delete;

    // The template read under that key, or nullptr.
    const TPluginProjektDefinition *Find(const QString &key) const;
    const TPluginProjektDefinition &Add(const QString &key, std::unique_ptr<TPluginProjektDefinition> templ);
    int Count() const { return static_cast<int>(m_templates.size()); }

private:
    std::map<QString, std::unique_ptr<TPluginProjektDefinition>> m_templates;
};

class TPluginProjektLoadController
{
public:
    using TProgressEvent = std::function<void(int percent)>;

    TPluginProjektLoadController();
    ~TPluginProjektLoadController();
    QString ClassName() const { return QStringLiteral("TPluginProjektLoadController"); }

    // Loads <SaveDir>/<id> into target and PageLayouts, each page file read
    // once. Errors: "%s.Execute".
    void Execute(const QString &projektId, TPluginProjektDefinition &target,
                 const std::vector<const TPluginProduktKategorie *> &categories);
    // A project's "config.zip" alone into target (its pages are not read).
    // Errors: "TPluginProjektDefinition.Load(<folder>,False)" and the cause.
    static void ReadProjectConfig(const QString &folder, TPluginProjektDefinition &target);

    QString TemplateDir;
    // The installed theme packages, whose styles and layouts join the template
    // as for a new project; empty: the plug-in's when one runs, else none.
    QString ProjectTemplateDir;
    QString SaveDir;
    QString ImageTargetDir;
    QString WorkingRootDir;
    // Definitions are made as this one's class (nullptr: the base class).
    const TPluginProjektDefinition *DefinitionClass = nullptr;
    TPluginUpgradeControllerFactory UpgradeControllerClass;
    // Empty: borders are kept unchecked.
    TPluginBorderCheck BorderCheck = CatalogueBorderCheck();
    bool CopyImages = true;
    bool VerifyImages = false;
    TProgressEvent OnProgress;
    // Before the load, only the loaded project's own leftovers of an
    // interrupted save are put right (not every one in the save folder).
    bool OwnLeftoversOnly = false;
    // nullptr: the template is read for this load alone.
    TPluginProjektTemplateCache *Templates = nullptr;
    // Handed to each page's load (see there).
    TPluginMissingPicture MissingPicture;

    std::vector<std::unique_ptr<TPluginProjektPageLayout>> PageLayouts;
    const TPluginProduktKategorie *ProduktKategorie = nullptr;
    TPluginProjektLoadMessages Messages;

private:
    void LoadPages(const QString &folder, const QString &projektId, const TPluginProjektDefinition &templateDef);
};

} // namespace pelvaro
