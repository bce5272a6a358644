#pragma once
// Messages: notices that the library posts to named stations for delivery on the user-interface thread.
//
//     class IndexingStarted final : public ZEP::MessageImpl<IndexingStarted>, public ZEP::Allocated<IndexingStarted>
//     {
//     public:
//         explicit IndexingStarted(UTF16String inTitle) : mTitle(std::move(inTitle)) {}
//         UTF16String mTitle;
//     };
//
//     if (const auto* started = ZEP::MessageCast<IndexingStarted>(inMessage))
//         ...
//
// A message's ID is a hash of its type's qualified name ("ML::IndexingStarted"), fixed when the program is built and
// the same in every library and on every run. A poster builds a message where it likes; the messaging library keeps a
// clone, so the poster never touches a posted message again.
#include "Core/Export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

namespace ZEP
{
using MessageID = std::uint32_t;

namespace detail
{
template <class T>
constexpr std::string_view DecoratedTypeName()
{
    return __PRETTY_FUNCTION__;
}
} // namespace detail

/// The qualified name of T as the compiler spells it, without any decoration.
template <class T>
constexpr std::string_view TypeNameOf()
{
    constexpr std::string_view kDecorated = detail::DecoratedTypeName<T>();
    constexpr std::string_view kMarker = "T = ";
    constexpr std::size_t kStart = kDecorated.find(kMarker) + kMarker.size();
    constexpr std::size_t kEnd = kDecorated.find_first_of(";]", kStart);
    static_assert(kDecorated.find(kMarker) != std::string_view::npos && kEnd != std::string_view::npos);
    return kDecorated.substr(kStart, kEnd - kStart);
}

/// 32-bit FNV-1a of the name.
constexpr MessageID MessageIDFromTypeName(std::string_view inTypeName)
{
    std::uint32_t hash = 2166136261u;
    for (const char character : inTypeName)
    {
        hash ^= static_cast<std::uint8_t>(character);
        hash *= 16777619u;
    }
    return hash;
}

/// The root of every message: its ID, a clone and a virtual destructor.
class NOX_PLATFORM_API Message
{
public:
    virtual ~Message() = default;

    /// A copy with the same ID and fields, owned by the caller.
    virtual std::unique_ptr<Message> Clone() const = 0;

    MessageID GetMessageID() const { return mMessageID; }

protected:
    explicit Message(MessageID inMessageID) : mMessageID(inMessageID) {}
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;

private:
    MessageID mMessageID;
};

/// The base of a message class T: sets T's ID and clones T through its copy constructor.
template <class T>
class MessageImpl : public Message
{
public:
    static constexpr MessageID ID() { return MessageIDFromTypeName(TypeNameOf<T>()); }

    std::unique_ptr<Message> Clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }

protected:
    MessageImpl() : Message(ID()) {}
    MessageImpl(const MessageImpl&) = default;
    MessageImpl& operator=(const MessageImpl&) = default;
};

/// Objects of T, clones included, are made and freed through the object model's heap, which is the free store; the
/// class-level operators keep allocation and release of a message in the library that defines it.
template <class T>
struct Allocated
{
    static void* operator new(std::size_t inSize) { return ::operator new(inSize); }
    static void operator delete(void* inMemory) noexcept { ::operator delete(inMemory); }
};

/// inMessage as a T when its ID is T's, else null.
template <class T>
const T* MessageCast(const Message& inMessage)
{
    return inMessage.GetMessageID() == T::ID() ? static_cast<const T*>(&inMessage) : nullptr;
}
} // namespace ZEP
