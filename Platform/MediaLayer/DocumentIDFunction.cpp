/*
 * Holds the registered function in one atomic pointer; the release store and acquire load let a
 * thread that reads the pointer also see what the registering thread wrote before.
 */
#include "MediaLayer/DocumentIDFunction.h"

#include <atomic>

namespace ML::MLFoundation
{
namespace
{
std::atomic<GetDocumentIDAndContentStateFromPathFunction> sDocumentIDFunction{nullptr};
} // namespace

void RegisterGetDocumentIDAndContentStateFromPathFunction(GetDocumentIDAndContentStateFromPathFunction inFunction)
{
    sDocumentIDFunction.store(inFunction, std::memory_order_release);
}

GetDocumentIDAndContentStateFromPathFunction GetRegisteredDocumentIDAndContentStateFunction()
{
    return sDocumentIDFunction.load(std::memory_order_acquire);
}
} // namespace ML::MLFoundation
