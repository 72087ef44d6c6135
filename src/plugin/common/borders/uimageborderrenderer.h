#pragma once

// Turning a border into pictures of any size: the overlay drawn over an
// image, and the mask that cuts an image into the border's shape. A border
// is built from eight element pictures (corners and tiled edges, coloured as
// the area asks) or stretched from the pre-rendered picture whose size fits
// the area best.

#include "plugin/common/borders/uimageborder.h"

#include <QImage>
#include <QString>

#include <functional>

namespace pelvaro {

class TPluginProjektPageLayoutAreaBorder;

enum class TImageBorderResolutionFileType { rftMask, rftOverlay };

// A pre-rendered picture as its name describes it: "mask" or "overlay",
// optionally "_" and a parameter value, then "_" width "x" height, any extension.
struct TImageBorderResolutionFileParameter
{
    QString Filename;
    QString ParameterValue;
    int Width = 0;
    int Height = 0;
    // Raises "TImageBorderResolutionFileParameter.FromFilename" around the size's error.
    static TImageBorderResolutionFileParameter FromFilename(const QString &filename);
};

class TImageBorderResolutionFileFinder
{
public:
    explicit TImageBorderResolutionFileFinder(TImageBorderResolutionFileType type) : FileType(type) {}
    // Chooses the picture of the folder for a target of width x height:
    // those of the parameter value before those of none, the target's aspect
    // (portrait, square, landscape) before others, then a picture at least as
    // large before a smaller one, each by how little it differs. ResultFilename
    // is empty when none fits.
    void Execute(int width, int height, const QString &folder, const QString &parameterValue);

    TImageBorderResolutionFileType FileType;
    std::vector<TImageBorderResolutionFileParameter> Candidates;
    QString ResultFilename;
};

class TImageBorderMaskCreator
{
public:
    // Builds a border of width x height from the folder's element pictures
    // ("lo", "ro", "lu", "ru", "o", "u", "l", "r" with ".png", or with "_" and
    // the parameter value when the folder has that set). Raises when an element
    // is missing or unreadable.
    void Execute(int width, int height, const QString &folder, const QString &parameterValue, bool colorize,
                 TImageBorderColorMode colorMode, const QColor &color);
    // Whether the folder holds the top-left element for the value or without one.
    static bool HasElements(const QString &folder, const QString &parameterValue);

    QImage Result; // ARGB32, straight alpha
};

// The overlay of a border, drawn over the whole bitmap (ARGB32) with the
// area's colour and parameter value; width and height give the size an element
// border is built at (0: the bitmap's). Without a fitting picture every pixel
// becomes transparent. Errors are wrapped "TLayoutEditorBorderRenderer.Execute".
class TLayoutEditorBorderRenderer
{
public:
    // Reads a border picture (ARGB32); empty: read from its file each time.
    std::function<QImage(const QString &path)> Pictures;

    void Execute(const TPluginProjektPageLayoutAreaBorder &areaBorder, const TImageBorder &imageBorder, QImage &bitmap,
                 int width = 0, int height = 0) const;
};

// The image mask of a border in the bitmap's alpha (ARGB32): the fitting mask
// picture stretched over it; without one every pixel is opaque (the image
// stays whole). Errors are wrapped "TLayoutEditorBorderMaskRenderer.Execute".
class TLayoutEditorBorderMaskRenderer
{
public:
    void Execute(const TPluginProjektPageLayoutAreaBorder &areaBorder, const TImageBorder &imageBorder,
                 QImage &bitmap) const;
};

} // namespace pelvaro
