// The functions of libcups that the printer service calls, forwarding to the
// library opened on the first call (TLazyLibrary): the station starts without
// loading libcups and the TLS, Kerberos and Avahi libraries behind it. Without
// the library no queue is found and a job count fails with its reason.
#include "system/platform/ulazylibrary.h"

#include <cups/cups.h>

namespace pelvaro {
namespace {

TLazyLibrary &cupsLibrary()
{
    static TLazyLibrary library("libcups.so.2");
    return library;
}

} // namespace
} // namespace pelvaro

// The library's function of that name, looked up once per call site.
#define PELVARO_CUPS_FUNCTION(name) PELVARO_LAZY_FUNCTION(pelvaro::cupsLibrary(), name)

extern "C" {

int cupsGetDests2(http_t *http, cups_dest_t **dests)
{
    auto *f = PELVARO_CUPS_FUNCTION(cupsGetDests2);
    if (!f) {
        if (dests)
            *dests = nullptr;
        return 0;
    }
    return f(http, dests);
}

void cupsFreeDests(int count, cups_dest_t *dests)
{
    if (auto *f = PELVARO_CUPS_FUNCTION(cupsFreeDests))
        f(count, dests);
}

const char *cupsGetOption(const char *name, int count, cups_option_t *options)
{
    auto *f = PELVARO_CUPS_FUNCTION(cupsGetOption);
    return f ? f(name, count, options) : nullptr;
}

int cupsGetJobs2(http_t *http, cups_job_t **jobs, const char *name, int myjobs, int whichjobs)
{
    auto *f = PELVARO_CUPS_FUNCTION(cupsGetJobs2);
    if (!f) {
        if (jobs)
            *jobs = nullptr;
        return -1;
    }
    return f(http, jobs, name, myjobs, whichjobs);
}

void cupsFreeJobs(int count, cups_job_t *jobs)
{
    if (auto *f = PELVARO_CUPS_FUNCTION(cupsFreeJobs))
        f(count, jobs);
}

ipp_status_t cupsLastError(void)
{
    auto *f = PELVARO_CUPS_FUNCTION(cupsLastError);
    return f ? f() : IPP_STATUS_ERROR_INTERNAL;
}

const char *cupsLastErrorString(void)
{
    auto *f = PELVARO_CUPS_FUNCTION(cupsLastErrorString);
    return f ? f() : "the printing library libcups.so.2 cannot be loaded";
}

} // extern "C"

#undef PELVARO_CUPS_FUNCTION
