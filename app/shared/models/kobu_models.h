#pragma once

// Every record read from backend rows.
#include "app/shared/models/inventory_records.h"
#include "app/shared/models/menu_records.h"
#include "app/shared/models/merged_order_summary.h"
#include "app/shared/models/order_summary.h"
#include "app/shared/models/restaurant_branding_settings.h"
#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/super_admin_restaurant.h"
#include "app/shared/models/user_access.h"
