#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/procedure_support.h"

namespace kobu {

void registerStockProcedures(EmbeddedBackend&) {}

} // namespace kobu
