// The library that compiles the widget libraries' shared precompiled header.
namespace pelvaro {
int WidgetsPchAnchor()
{
    return 0;
}
} // namespace pelvaro
