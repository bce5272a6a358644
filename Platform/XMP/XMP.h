#pragma once
// The XMP object model in one include: trees, document operations, utilities, namespaces, options and errors.
#include "XMP/XMPDateTime.h"
#include "XMP/XMPDocOps.h"
#include "XMP/XMPError.h"
#include "XMP/XMPMeta.h"
#include "XMP/XMPNamespaces.h"
#include "XMP/XMPOptions.h"
#include "XMP/XMPUtils.h"
