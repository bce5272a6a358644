#pragma once
// The creatorAtom namespace, in which creator atoms and the embedded project path are written.

namespace ML
{
/// Registers the namespace on first use. The library's start-up registers it as well, but an application may embed
/// or read an atom, or ask for a sequence's XMP, before that. Any thread; later calls do nothing.
void RegisterCreatorAtomNamespace();
} // namespace ML
