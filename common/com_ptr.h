// The one owner of a COM interface reference: released when the owner goes, added to when it is
// copied. Every COM reference the stand-ins hold (the host's image codecs, the device library's
// DirectShow graph, the tests' device filter) lives in one of these.
#pragma once

#include <objbase.h>

#include <utility>

namespace common {

template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already holds.
    static ComPtr Adopt(Interface* held) {
        ComPtr owner;
        owner.pointer_ = held;
        return owner;
    }
    // Adds a reference of its own.
    static ComPtr Share(Interface* pointer) {
        if (pointer != nullptr) pointer->AddRef();
        return Adopt(pointer);
    }
    ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
        if (pointer_ != nullptr) pointer_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() {
        if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
    }
    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // For a call that hands out a new reference: releases the present one first.
    Interface** Out() {
        Reset();
        return &pointer_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    // The same object through another of its interfaces.
    template <typename Other>
    HRESULT As(REFIID iid, ComPtr<Other>& other) const {
        if (pointer_ == nullptr) return E_POINTER;
        return pointer_->QueryInterface(iid, other.OutVoid());
    }

    // Hands the reference to a caller's out parameter.
    Interface* Detach() { return std::exchange(pointer_, nullptr); }

private:
    Interface* pointer_ = nullptr;
};

}  // namespace common
