#pragma once

// The thermal-printer module in one include: ESC/POS builders, printer
// profiles and routes, and the transports that deliver finished bytes.
#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/escpos_generator.h"
#include "app/shared/printer/escpos_order_blocks.h"
#include "app/shared/printer/thermal_logo.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/printer/thermal_printer_transport.h"
