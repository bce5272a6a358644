#pragma once
// The object model: interfaces identified by Guid, counted references with interface lookup, and weak references.
//
//     struct IGreeter : ZEP::ZEPUnknown
//     {
//         ZEP_INTERFACE(IGreeter, ZEP::ZEPUnknown, "{1B9A6A43-51A7-4C1F-9B87-6F5D2B0F4E11}")
//         virtual UTF16String Greet() = 0;
//     };
//     class Greeter final : public ZEP::Object<Greeter, IGreeter> { ... };
//     ZEP::InterfaceRef<IGreeter> greeter = ZEP::MakeObject<Greeter>();
//
// An object lives while any counted reference to it lives. Counting is atomic: references may be copied and
// released on any thread.
#include "Core/Export.h"
#include "Core/Guid.h"
#include "Core/Result.h"
#include "Foundation/Exceptions.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <type_traits>
#include <utility>

namespace ZEP
{
using Guid = noxcore::utility::Guid;
using Result = noxcore::Result;

constexpr Result kResultSuccess = 0;
constexpr Result kResultNoInterface = noxcore::MakeResult(0xA00A0001);

/// Declares an interface's ID and the interface it extends; lookup answers every interface up the chain.
#define ZEP_INTERFACE(inName, inBase, inIDText)                                                                        \
    using InterfaceBase = inBase;                                                                                      \
    static constexpr ::noxcore::utility::Guid kIID = ::noxcore::utility::Guid::FromString(inIDText);

/// Declares a concrete class's own ID, under which lookup answers the class itself.
#define ZEP_CLASS_ID(inIDText)                                                                                         \
    static constexpr ::noxcore::utility::Guid kClassID = ::noxcore::utility::Guid::FromString(inIDText);

/// The root interface. Its operations, in order: AddRef, Release, the destructor, QueryInterface (adds a
/// reference) and QueryInterfaceRaw (adds none). An interface's own operations follow.
class ZEPUnknown
{
public:
    using InterfaceBase = void;
    static constexpr Guid kIID = Guid::FromString("{4F9CB3F7-C5DF-4F33-B5A5-784CDF9C3FB9}");

    virtual void AddRef() const noexcept = 0;
    virtual void Release() const noexcept = 0;

protected:
    virtual ~ZEPUnknown() = default;

public:
    virtual Result QueryInterface(const Guid& inID, void** outInterface) noexcept = 0;
    virtual Result QueryInterfaceRaw(const Guid& inID, void** outInterface) noexcept = 0;
};

template <class T>
concept HasClassID = requires
{
    T::kClassID;
};

/// The ID under which InterfaceRef<T> looks T up: a class's own ID, else the interface's.
template <class T>
constexpr const Guid& InterfaceIDOf()
{
    if constexpr (HasClassID<T>)
        return T::kClassID;
    else
        return T::kIID;
}

/// A counted reference. Copying adds a reference and destruction releases it. Converting from a reference to
/// another interface looks the target up by its ID and stays empty when the object does not offer it.
/// Dereferencing an empty reference throws NullInterfaceException.
template <class T>
class InterfaceRef
{
public:
    InterfaceRef() noexcept = default;
    InterfaceRef(std::nullptr_t) noexcept {}
    /// Takes a new reference to inObject.
    explicit InterfaceRef(T* inObject) noexcept : mObject(inObject)
    {
        if (mObject)
            mObject->AddRef();
    }
    InterfaceRef(const InterfaceRef& inOther) noexcept : InterfaceRef(inOther.mObject) {}
    InterfaceRef(InterfaceRef&& inOther) noexcept : mObject(std::exchange(inOther.mObject, nullptr)) {}

    template <class U>
    InterfaceRef(const InterfaceRef<U>& inOther) noexcept
    {
        if constexpr (std::is_convertible_v<U*, T*>)
        {
            mObject = inOther.Get();
            if (mObject)
                mObject->AddRef();
        }
        else if (inOther)
        {
            void* found = nullptr;
            if (inOther.Get()->QueryInterface(InterfaceIDOf<T>(), &found) >= 0)
                mObject = static_cast<T*>(found);
        }
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> InterfaceRef(InterfaceRef<U>&& inOther)
    noexcept : mObject(inOther.Detach()) {}

    ~InterfaceRef()
    {
        if (mObject)
            mObject->Release(); // NOLINT(clang-analyzer-cplusplus.NewDelete): the count keeps it
    }

    InterfaceRef& operator=(InterfaceRef inOther) noexcept
    {
        std::swap(mObject, inOther.mObject);
        return *this;
    }

    /// Wraps a pointer whose reference the caller hands over.
    static InterfaceRef Adopt(T* inObject) noexcept
    {
        InterfaceRef ref;
        ref.mObject = inObject;
        return ref;
    }

    T* operator->() const
    {
        if (!mObject)
            throw NullInterfaceException();
        return mObject; // NOLINT(clang-analyzer-cplusplus.NewDelete): the count keeps it
    }
    T& operator*() const { return *operator->(); }
    T* Get() const noexcept { return mObject; } // NOLINT(clang-analyzer-cplusplus.NewDelete): the count keeps it
    explicit operator bool() const noexcept { return mObject != nullptr; }

    void Reset() noexcept { InterfaceRef().Swap(*this); }
    /// Gives up the reference without releasing it.
    T* Detach() noexcept { return std::exchange(mObject, nullptr); }
    void Swap(InterfaceRef& inOther) noexcept { std::swap(mObject, inOther.mObject); }

    template <class U>
    bool operator==(const InterfaceRef<U>& inOther) const noexcept
    {
        return static_cast<const void*>(mObject) == static_cast<const void*>(inOther.Get());
    }
    bool operator==(std::nullptr_t) const noexcept { return mObject == nullptr; }

private:
    T* mObject = nullptr;
};

class ReferenceBroker;

/// Implemented by objects that hand out weak references.
struct IWeakReferenceCapable : ZEPUnknown
{
    ZEP_INTERFACE(IWeakReferenceCapable, ZEPUnknown, "{F30494F3-AFD0-4490-94B8-0ED6670526FF}")
    virtual InterfaceRef<ReferenceBroker> GetWeakReference() = 0;
};

/// The counted handle behind weak references: it names its object only while the object lives.
class NOX_PLATFORM_API ReferenceBroker final : public ZEPUnknown
{
public:
    ZEP_CLASS_ID("{C4D9E8F7-1A2B-4C3D-9E8F-7A6B5C4D3E2F}")

    using TryAddRefFunction = bool (*)(ZEPUnknown*) noexcept;
    ReferenceBroker(ZEPUnknown* inObject, TryAddRefFunction inTryAddRef) noexcept
        : mObject(inObject), mTryAddRef(inTryAddRef)
    {
    }

    void AddRef() const noexcept override { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const noexcept override
    {
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    Result QueryInterface(const Guid& inID, void** outInterface) noexcept override
    {
        const Result result = QueryInterfaceRaw(inID, outInterface);
        if (result >= 0)
            AddRef();
        return result;
    }
    Result QueryInterfaceRaw(const Guid& inID, void** outInterface) noexcept override
    {
        if (inID != kClassID && inID != ZEPUnknown::kIID)
            return kResultNoInterface;
        *outInterface = this;
        return kResultSuccess;
    }

    /// A counted reference to the object while it lives, else empty.
    template <class T>
    InterfaceRef<T> Resolve()
    {
        std::lock_guard lock(mMutex);
        if (!mObject || !mTryAddRef(mObject))
            return {};
        InterfaceRef<ZEPUnknown> strong = InterfaceRef<ZEPUnknown>::Adopt(mObject);
        return InterfaceRef<T>(strong);
    }

    /// Called by the object as it dies (with null), or to point the handle at another object.
    void SetObject(ZEPUnknown* inObject) noexcept
    {
        std::lock_guard lock(mMutex);
        mObject = inObject;
    }

private:
    ~ReferenceBroker() override = default;

    mutable std::atomic<int> mRefCount{0};
    std::mutex mMutex;
    ZEPUnknown* mObject; // guarded by mMutex
    TryAddRefFunction mTryAddRef;
};

/// A weak reference: holds its object's broker, and gives a counted reference only while the object lives.
template <class T>
class WeakRef
{
public:
    WeakRef() = default;
    /// From a concrete object every object can give its broker; from an interface, only an object that lists
    /// IWeakReferenceCapable can, and the weak reference stays empty otherwise.
    template <class U>
    WeakRef(const InterfaceRef<U>& inObject)
    {
        if constexpr (requires(U * inConcrete) { inConcrete->GetWeakReference(); })
        {
            if (inObject)
                mBroker = inObject.Get()->GetWeakReference();
        }
        else
        {
            InterfaceRef<IWeakReferenceCapable> capable(inObject);
            if (capable)
                mBroker = capable->GetWeakReference();
        }
    }
    InterfaceRef<T> Lock() const { return mBroker ? mBroker->template Resolve<T>() : InterfaceRef<T>(); }
    bool IsEmpty() const { return !mBroker; }
    void Reset() { mBroker.Reset(); }
    bool operator==(const WeakRef& inOther) const { return mBroker == inOther.mBroker; }

private:
    InterfaceRef<ReferenceBroker> mBroker;
};

namespace detail
{
template <class Interface>
bool LookUpChain(Interface* inInterface, const Guid& inID, void** outInterface) noexcept
{
    if (inID == Interface::kIID)
    {
        *outInterface = inInterface;
        return true;
    }
    if constexpr (!std::is_void_v<typename Interface::InterfaceBase> &&
                  !std::is_same_v<typename Interface::InterfaceBase, ZEPUnknown>)
        return LookUpChain<typename Interface::InterfaceBase>(inInterface, inID, outInterface);
    else
        return false;
}

template <class T>
concept HasClassBase = requires
{
    typename T::ClassBase;
};
} // namespace detail

/// The implementation of ZEPUnknown for a concrete class and the interfaces it offers. Lookup answers the
/// interfaces in the order given (each with the interfaces it extends), then the class's own ID (ZEP_CLASS_ID) and
/// those of the classes named by `using ClassBase = ...;`, then ZEPUnknown; anything else is kResultNoInterface.
/// Every object can hand out weak references; listing IWeakReferenceCapable makes that visible to lookup.
template <class Derived, class... Interfaces>
class Object : public Interfaces...
{
    static_assert(sizeof...(Interfaces) > 0, "an object offers at least one interface");

public:
    void AddRef() const noexcept override { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const noexcept override
    {
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete static_cast<const Derived*>(this);
    }
    Result QueryInterface(const Guid& inID, void** outInterface) noexcept override
    {
        const Result result = QueryInterfaceRaw(inID, outInterface);
        if (result >= 0)
            AddRef();
        return result;
    }
    Result QueryInterfaceRaw(const Guid& inID, void** outInterface) noexcept override
    {
        Derived* self = static_cast<Derived*>(this);
        if ((detail::LookUpChain<Interfaces>(static_cast<Interfaces*>(self), inID, outInterface) || ...))
            return kResultSuccess;
        if (LookUpClass<Derived>(self, inID, outInterface))
            return kResultSuccess;
        if (inID == ZEPUnknown::kIID)
        {
            *outInterface = static_cast<ZEPUnknown*>(static_cast<FirstInterface*>(self));
            return kResultSuccess;
        }
        return kResultNoInterface;
    }

    // It overrides only for a class that lists IWeakReferenceCapable, so it cannot be marked override; clang's
    // warning of that is kept out of every build that includes this header.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
    // NOLINTNEXTLINE(modernize-use-override)
    InterfaceRef<ReferenceBroker> GetWeakReference()
    {
        std::lock_guard lock(mBrokerMutex);
        if (!mBroker)
            mBroker = InterfaceRef<ReferenceBroker>(new ReferenceBroker(AsUnknown(), &TryAddRefThunk));
        return mBroker;
    }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

    /// Adds a reference unless the object is already dying; used by weak references.
    bool TryAddRef() const noexcept
    {
        int count = mRefCount.load(std::memory_order_relaxed);
        while (count > 0)
            if (mRefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
                return true;
        return false;
    }

    ZEPUnknown* AsUnknown() noexcept
    {
        return static_cast<FirstInterface*>(static_cast<Derived*>(this));
    }

protected:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object() override
    {
        if (mBroker)
            mBroker->SetObject(nullptr);
    }

private:
    using FirstInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;

    template <class Class>
    static bool LookUpClass(Derived* inSelf, const Guid& inID, void** outInterface) noexcept
    {
        if constexpr (HasClassID<Class>)
            if (inID == Class::kClassID)
            {
                *outInterface = static_cast<Class*>(inSelf);
                return true;
            }
        if constexpr (detail::HasClassBase<Class>)
            return LookUpClass<typename Class::ClassBase>(inSelf, inID, outInterface);
        else
            return false;
    }

    static bool TryAddRefThunk(ZEPUnknown* inObject) noexcept
    {
        return static_cast<const Derived*>(static_cast<FirstInterface*>(inObject))->TryAddRef();
    }

    mutable std::atomic<int> mRefCount{0};
    std::mutex mBrokerMutex;
    InterfaceRef<ReferenceBroker> mBroker; // guarded by mBrokerMutex
};

/// Makes a new object and hands out the first reference to it.
template <class T, class... Args>
InterfaceRef<T> MakeObject(Args&&... inArgs)
{
    return InterfaceRef<T>(new T(std::forward<Args>(inArgs)...));
}
} // namespace ZEP
