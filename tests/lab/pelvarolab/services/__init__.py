"""One module per lab service. Each module offers:

ROUTES        {route name: (default path, handler(request) -> Reply)}
CONTROL_KEY   the key of its settings in a control request (None: no settings)
setup(state)                 default settings
configure(state, value)      merge settings from a control request
add_arguments(parser), apply_arguments(state, args)   command-line switches

A new service is one new module added to SERVICE_MODULES."""

from . import (articles, card, order, plugindownload, pluginprojecttemplate, prepareftp, support, systemupdate,
               upload, voucher)

SERVICE_MODULES = [voucher, systemupdate, order, prepareftp, upload, card, support, plugindownload, articles,
                   pluginprojecttemplate]
