#pragma once
// Names of sessions, databases, tables, fields and indexes: the components
// compare them by the engine's one "same name" rule.

#include "engine/tables/MetaNames.h"
