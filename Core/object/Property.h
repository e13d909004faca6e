// Typed properties: a named value of a registered class that reads and
// writes an object through getter and setter member functions and converts to
// and from text. Property objects are made once per class at registration and
// live as long as the process.
//
// The delegates are made without an object, e.g.
//     fastdelegate::MakeDelegate((cActor*)nullptr, &cActor::getID)
// and aimed at the object passed to each call, which must therefore be the
// address of an object of the class declaring those member functions (single
// inheritance keeps every base of a registered class at that address).
#pragma once

#include "Core/FastDelegate.h"
#include "Core/math/Math.h"
#include "Core/object/PropertyValues.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Orvo {

struct ePropertyType {
    enum Enum {
        String = 0,
        Int = 1,
        Bool = 2,
        Float = 3,
        Float2 = 4,
        Float3 = 5,
        Float4 = 6,
    };
};

// Editor-facing attributes of a property.
class cAttributes {
public:
    // Set when the property has no setter.
    static const uint32_t kReadOnly = 1;

    typedef std::vector<std::pair<std::string, int> > EnumList;

    explicit cAttributes(uint32_t flags = 0) : mFlags(flags) {}
    cAttributes(const cAttributes&) = delete;
    cAttributes& operator=(const cAttributes&) = delete;

    // Builds the enumeration list from pairs of name and value ended by a null
    // name: editorEnum("Off", 0, "On", 1, (const char*)nullptr). A second call
    // logs and replaces the list.
    void editorEnum(const char* name, int value, ...);

    uint32_t mFlags;                      // the caller's flags, plus kReadOnly without a setter
    std::string mDescription;             // for editors; the constructors leave it empty
    std::unique_ptr<EnumList> mEnumList;  // null unless editorEnum made one
};

// A value text as read for one property (cProperty::prepare), to be set on many objects.
struct sPreparedValue {
    alignas(8) unsigned char bytes[16] = {};
};

class cProperty {
public:
    cProperty(const char* name, ePropertyType::Enum type, uint32_t flags);
    virtual ~cProperty() = default;
    cProperty(const cProperty&) = delete;
    cProperty& operator=(const cProperty&) = delete;

    // The value of `object` as text.
    virtual std::string toString(void* object) const = 0;
    // Parses `text` and sets the value of `object` (nothing without a setter).
    virtual void fromString(void* object, const char* text) const = 0;
    // Copies the value of `source` into `destination` (nothing without a setter).
    virtual void set(void* destination, void* source) const = 0;
    // fromString in two halves, for a text set on many objects: prepare reads `text` once,
    // setPrepared sets what it read (a string property takes `text`, the same text, again).
    virtual void prepare(const char* text, sPreparedValue& out) const = 0;
    virtual void setPrepared(void* object, const sPreparedValue& value, const char* text) const = 0;

    const char* getName() const { return mName.c_str(); }
    ePropertyType::Enum getType() const { return static_cast<ePropertyType::Enum>(mType); }
    uint32_t getFlags() const { return mAttributes.mFlags; }
    bool hasSetter() const { return (mAttributes.mFlags & cAttributes::kReadOnly) == 0; }
    cAttributes& getAttributes() { return mAttributes; }
    const cAttributes& getAttributes() const { return mAttributes; }

protected:
    std::string mName;
    int32_t mType;
    cAttributes mAttributes;
    fastdelegate::DelegateMemento mSetter;
    fastdelegate::DelegateMemento mGetter;
};

// Text forms of the property kinds (at most 127 characters).
std::string PropertyToString(const char* value);
std::string PropertyToString(int value);
std::string PropertyToString(bool value);
std::string PropertyToString(float value);
std::string PropertyToString(const float2& value);
std::string PropertyToString(const float3& value);
std::string PropertyToString(const float4& value);

// int: "0x"/"0X" then hexadecimal, else the decimal prefix (0 when none);
// bool: "true" in any letter case or a non-zero decimal prefix; float: the
// longest prefix that reads as a number (0 when none); float2 to float4:
// numbers separated by blanks, components the text lacks are 0. A null text
// reads as "".
void PropertyFromString(const char* text, const char*& value);
void PropertyFromString(const char* text, int& value);
void PropertyFromString(const char* text, bool& value);
void PropertyFromString(const char* text, float& value);
void PropertyFromString(const char* text, float2& value);
void PropertyFromString(const char* text, float3& value);
void PropertyFromString(const char* text, float4& value);

namespace detail {
// A copy of a stored delegate, aimed at `object`.
template <class D>
class cAimedDelegate : public D {
public:
    cAimedDelegate(const fastdelegate::DelegateMemento& memento, void* object) {
        this->SetMemento(memento);
        this->m_object = object;
    }
};
}  // namespace detail

template <class T, int kType, class Arg = T>
class cProperty_typed : public cProperty {
public:
    typedef T ValueType;
    typedef fastdelegate::FastDelegate0<T> Getter;
    typedef fastdelegate::FastDelegate1<Arg, void> Setter;

    // `description` is meant for editors and not kept.
    cProperty_typed(const char* name, uint32_t flags, const char* description, Getter getter, Setter setter)
        : cProperty(name, static_cast<ePropertyType::Enum>(kType),
                    flags | (setter.empty() ? cAttributes::kReadOnly : 0)) {
        (void)description;
        mGetter = getter.GetMemento();
        mSetter = setter.GetMemento();
    }

    // The object's value (T() when there is no getter).
    virtual T get(void* object) const {
        if (mGetter.empty()) return T();
        return detail::cAimedDelegate<Getter>(mGetter, object)();
    }
    // Sets the object's value; nothing when there is no setter.
    virtual void set(void* object, Arg value) const {
        if (mSetter.empty()) return;
        detail::cAimedDelegate<Setter>(mSetter, object)(value);
    }
    void set(void* destination, void* source) const override { set(destination, get(source)); }

    // The value in the type the object exchanges (the same here; richer types in subclasses).
    ValueType getValue(void* object) const { return get(object); }
    void setValue(void* object, Arg value) const { set(object, value); }

    std::string toString(void* object) const override { return PropertyToString(get(object)); }
    void fromString(void* object, const char* text) const override {
        T value{};
        PropertyFromString(text, value);
        set(object, value);
    }
    void prepare(const char* text, sPreparedValue& out) const override {
        static_assert(sizeof(T) <= sizeof(out.bytes) && std::is_trivially_copyable<T>::value,
                      "a prepared value is kept as its bytes");
        T value{};
        PropertyFromString(text, value);
        std::memcpy(out.bytes, &value, sizeof(T));
    }
    void setPrepared(void* object, const sPreparedValue& prepared, const char* text) const override {
        if (std::is_same<T, const char*>::value) {
            fromString(object, text);  // the text itself: nothing to read
            return;
        }
        T value;
        std::memcpy(&value, prepared.bytes, sizeof(T));
        set(object, value);
    }
};

typedef cProperty_typed<const char*, ePropertyType::String, const char*> cProperty_string;

namespace detail {
inline float3 toPropertyKind(const vec3& v) { return float3{v.x, v.y, v.z}; }
inline float3 toPropertyKind(const ypr& v) { return float3{v.yaw, v.pitch, v.roll}; }
inline float4 toPropertyKind(const quat& v) { return float4{v.x, v.y, v.z, v.w}; }
inline float2 toPropertyKind(const sGuiVec2& v) { return float2{v.x, v.y}; }
inline float3 toPropertyKind(const sGuiColor3f& v) { return float3{v.r, v.g, v.b}; }
inline void fromPropertyKind(const float3& f, vec3& v) { v = vec3(f.x, f.y, f.z); }
inline void fromPropertyKind(const float3& f, ypr& v) { v = ypr(f.x, f.y, f.z); }
inline void fromPropertyKind(const float4& f, quat& v) { v = quat(f.x, f.y, f.z, f.w); }
inline void fromPropertyKind(const float2& f, sGuiVec2& v) { v = sGuiVec2(f.x, f.y); }
inline void fromPropertyKind(const float3& f, sGuiColor3f& v) { v = sGuiColor3f(f.x, f.y, f.z); }
}  // namespace detail

// A property of kind T whose object exchanges a richer value type R through a
// delegate pair of its own (the base pair stays empty); get and set convert.
template <class R, class T, int kType>
class cProperty_converted : public cProperty_typed<T, kType, const T&> {
    typedef cProperty_typed<T, kType, const T&> Base;

public:
    typedef R ValueType;
    typedef fastdelegate::FastDelegate0<R> Getter;
    typedef fastdelegate::FastDelegate1<const R&, void> Setter;

    cProperty_converted(const char* name, uint32_t flags, const char* description, Getter getter, Setter setter)
        : Base(name, flags, description, typename Base::Getter(), typename Base::Setter()) {
        this->mAttributes.mFlags = flags | (setter.empty() ? cAttributes::kReadOnly : 0);
        mGetterR = getter.GetMemento();
        mSetterR = setter.GetMemento();
    }

    using Base::set;
    T get(void* object) const override { return detail::toPropertyKind(getValue(object)); }
    void set(void* object, const T& value) const override {
        R r;
        detail::fromPropertyKind(value, r);
        setValue(object, r);
    }

    // The object's value in its own type (R() when there is no getter).
    R getValue(void* object) const {
        if (mGetterR.empty()) return R();
        return detail::cAimedDelegate<Getter>(mGetterR, object)();
    }
    void setValue(void* object, const R& value) const {
        if (mSetterR.empty()) return;
        detail::cAimedDelegate<Setter>(mSetterR, object)(value);
    }

private:
    fastdelegate::DelegateMemento mSetterR;
    fastdelegate::DelegateMemento mGetterR;
};

// Actor positions.
class cProperty_vec3 : public cProperty_converted<vec3, float3, ePropertyType::Float3> {
public:
    using cProperty_converted::cProperty_converted;
};
// Mesh actor orientations as yaw, pitch, roll (x, y, z of the text).
class cProperty_ypr : public cProperty_converted<ypr, float3, ePropertyType::Float3> {
public:
    using cProperty_converted::cProperty_converted;
};
// Actor orientations as x, y, z, w.
class cProperty_quat : public cProperty_converted<quat, float4, ePropertyType::Float4> {
public:
    using cProperty_converted::cProperty_converted;
};
// Widget positions and sizes.
class cProperty_sGuiVec2 : public cProperty_converted<sGuiVec2, float2, ePropertyType::Float2> {
public:
    using cProperty_converted::cProperty_converted;
};
// Widget colours (r, g, b as x, y, z).
class cProperty_sGuiColor3f : public cProperty_converted<sGuiColor3f, float3, ePropertyType::Float3> {
public:
    using cProperty_converted::cProperty_converted;
};

}  // namespace Orvo
