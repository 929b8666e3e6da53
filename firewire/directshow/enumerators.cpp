/*
 * Implements IEnumPins and IEnumMediaTypes with one template that walks a private copy of a list.
 * The traits supply what differs: the interface ID, how an item is handed to the caller, and how
 * it is taken back if a batch fails. Both factories return an object whose single reference
 * belongs to the caller, and the object deletes itself when the last reference goes.
 */
#include "firewire/directshow/enumerators.h"

#include <atomic>
#include <new>
#include <utility>

#include "common/com_ptr.h"

namespace fwsim {

namespace {

// Item is what the list keeps; Traits says how an item is handed out.
template <typename Interface, typename Item, typename Handed, typename Traits>
class ListEnumerator : public Interface {
public:
    ListEnumerator(std::vector<Item> items, ULONG place)
        : items_(std::move(items)), place_(place) {}
    virtual ~ListEnumerator() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == Traits::Iid()) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the object may be gone by the time it is returned.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // COM lets `fetched` be null only for a request of one item, where the return status alone
    // tells the outcome. With three items and place 1, Next(5) hands out two and returns S_FALSE.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, Handed* out, ULONG* fetched) override {
        if (out == nullptr || (count != 1 && fetched == nullptr)) return E_POINTER;
        ULONG given = 0;
        while (given < count && place_ < items_.size()) {
            Handed handed = Traits::Hand(items_[place_]);
            if (handed == nullptr) break;  // memory ran out
            out[given++] = handed;
            ++place_;
        }
        if (fetched != nullptr) *fetched = given;
        // Too few given while items remain can only mean the loop broke off for lack of memory.
        // What was already handed out is taken back, so the caller owns nothing after the failure.
        if (given < count && place_ < items_.size()) {
            for (ULONG i = 0; i < given; ++i) Traits::Drop(out[i]);
            if (fetched != nullptr) *fetched = 0;
            return E_OUTOFMEMORY;
        }
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        // Comparing with what is left, not adding first, keeps a huge count from wrapping. With
        // three items at place 1, Skip(2) returns S_OK and Skip(3) moves to the end with S_FALSE.
        if (count > items_.size() - place_) {
            place_ = static_cast<ULONG>(items_.size());
            return S_FALSE;
        }
        place_ += count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        place_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Interface** copy) override {
        if (copy == nullptr) return E_POINTER;
        *copy = new (std::nothrow) ListEnumerator(items_, place_);
        return *copy == nullptr ? E_OUTOFMEMORY : S_OK;
    }

private:
    // Starts at one for whoever asked for the object, so neither the factories nor Clone call
    // AddRef.
    std::atomic<ULONG> references_{1};
    std::vector<Item> items_;
    ULONG place_;
};

struct PinTraits {
    static REFIID Iid() { return IID_IEnumPins; }
    // Copying the pointer takes a reference and Detach passes it to the caller, who must release
    // it.
    static IPin* Hand(const common::ComPtr<IPin>& pin) {
        return common::ComPtr<IPin>(pin).Detach();
    }
    static void Drop(IPin* pin) { pin->Release(); }
};

// Types go out as separately allocated structures, each with its own format block, which the
// caller frees.
struct TypeTraits {
    static REFIID Iid() { return IID_IEnumMediaTypes; }
    static AM_MEDIA_TYPE* Hand(const MediaType& type) { return NewMediaTypeCopy(type.get()); }
    static void Drop(AM_MEDIA_TYPE* type) { DeleteMediaTypeCopy(type); }
};

using PinEnumerator = ListEnumerator<IEnumPins, common::ComPtr<IPin>, IPin*, PinTraits>;
using TypeEnumerator = ListEnumerator<IEnumMediaTypes, MediaType, AM_MEDIA_TYPE*, TypeTraits>;

}  // namespace

HRESULT NewPinEnumerator(const std::vector<IPin*>& pins, IEnumPins** enumerator) {
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = nullptr;
    // Exceptions must not cross a COM call, so a failed allocation becomes a status, with the
    // output already null.
    try {
        std::vector<common::ComPtr<IPin>> held;
        for (IPin* pin : pins) held.push_back(common::ComPtr<IPin>::Share(pin));
        *enumerator = new PinEnumerator(std::move(held), 0);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT NewMediaTypeEnumerator(const std::vector<MediaType>& types, IEnumMediaTypes** enumerator) {
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = nullptr;
    try {
        *enumerator = new TypeEnumerator(types, 0);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace fwsim
