#pragma once
// Back-end-neutral descriptions of an effect's shaders. Which form an effect
// carries decides which back-end types can build it:
//   ZGLEffectTypedSourceCode    vertex and fragment sources       type 0
//   ZGLEffectSourceCode         one source                        types 1, 2
//   ZGLEffectTypedByteCode      vertex and fragment byte code     types 1, 2
//   ZGLEffectTypedLibraryNames  library bytes and function names  type 3
//   ZGLEffectTypedNames         function names of the default     type 3
//                               shader library
// The source forms (ZGLEffectStringBasedCode) carry a dictionary of defines,
// written ahead of each source when a program is made from it.
//
// Codes never change once made: copies share the objects they hold.

#include <cstdint>

#include "foundation/ZObject.h"

class ZData;
class ZDictionary;
class ZGLStateManager;
class ZString;

class ZGLEffectCode : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLEffectCode";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLEffectCode, ZObject>(this, name); }

  // Whether the code holds everything a program is made from.
  virtual bool isComplete() const;
  // Whether the manager's back end can build the code.
  virtual bool supportsBackend(ZGLStateManager* manager) const;

 protected:
  ZGLEffectCode() = default;
  ~ZGLEffectCode() override = default;
};

class ZGLEffectStringBasedCode : public ZGLEffectCode {
 public:
  static constexpr char kClassName[] = "ZGLEffectStringBasedCode";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLEffectStringBasedCode, ZGLEffectCode>(this, name); }

  // Name → value, both strings; may be null.
  const ZDictionary* defines() const { return m_defines.get(); }
  void setDefines(const ZDictionary* defines);
  // "#define <key> <value>\n" for each key in the order the dictionary lists
  // them, then the source; without defines the source itself.
  ZSmartPtr<const ZString> sourceWithDefines(const ZString* source) const;

 protected:
  ZGLEffectStringBasedCode() = default;
  ~ZGLEffectStringBasedCode() override = default;

 private:
  ZSmartPtr<const ZDictionary> m_defines;
};

class ZGLEffectSourceCode final : public ZGLEffectStringBasedCode {
 public:
  static constexpr char kClassName[] = "ZGLEffectSourceCode";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZGLEffectSourceCode, ZGLEffectStringBasedCode>(this, name);
  }

  static ZSmartPtr<ZGLEffectSourceCode> create(const ZString* source, const ZDictionary* defines);

  bool isComplete() const override;
  bool supportsBackend(ZGLStateManager* manager) const override;
  ZSmartPtr<ZObject> copy() const override;

  const ZString* source() const { return m_source.get(); }

 private:
  ZGLEffectSourceCode() = default;

  ZSmartPtr<const ZString> m_source;
};

class ZGLEffectTypedSourceCode final : public ZGLEffectStringBasedCode {
 public:
  static constexpr char kClassName[] = "ZGLEffectTypedSourceCode";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZGLEffectTypedSourceCode, ZGLEffectStringBasedCode>(this, name);
  }

  static ZSmartPtr<ZGLEffectTypedSourceCode> create(const ZString* vertexSource, const ZString* fragmentSource,
                                                    const ZDictionary* defines);

  bool isComplete() const override;
  bool supportsBackend(ZGLStateManager* manager) const override;
  ZSmartPtr<ZObject> copy() const override;

  const ZString* vertexSource() const { return m_vertexSource.get(); }
  const ZString* fragmentSource() const { return m_fragmentSource.get(); }

 private:
  ZGLEffectTypedSourceCode() = default;

  ZSmartPtr<const ZString> m_vertexSource;
  ZSmartPtr<const ZString> m_fragmentSource;
};

class ZGLEffectTypedByteCode final : public ZGLEffectCode {
 public:
  static constexpr char kClassName[] = "ZGLEffectTypedByteCode";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLEffectTypedByteCode, ZGLEffectCode>(this, name); }

  static ZSmartPtr<ZGLEffectTypedByteCode> create(const ZData* vertexByteCode, const ZData* fragmentByteCode,
                                                  ZObject* attributeDescription);

  bool isComplete() const override;
  bool supportsBackend(ZGLStateManager* manager) const override;
  ZSmartPtr<ZObject> copy() const override;

  const ZData* vertexByteCode() const { return m_vertexByteCode.get(); }
  const ZData* fragmentByteCode() const { return m_fragmentByteCode.get(); }
  ZObject* attributeDescription() const { return m_attributeDescription.get(); }

 private:
  ZGLEffectTypedByteCode() = default;

  ZSmartPtr<const ZData> m_vertexByteCode;
  ZSmartPtr<const ZData> m_fragmentByteCode;
  ZSmartPtr<ZObject> m_attributeDescription;
};

class ZGLEffectTypedLibraryNames final : public ZGLEffectCode {
 public:
  static constexpr char kClassName[] = "ZGLEffectTypedLibraryNames";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLEffectTypedLibraryNames, ZGLEffectCode>(this, name); }

  static ZSmartPtr<ZGLEffectTypedLibraryNames> create(const ZData* library, const ZString* vertexFunction,
                                                      const ZString* fragmentFunction,
                                                      const ZDictionary* uniformLayout);

  bool isComplete() const override;
  bool supportsBackend(ZGLStateManager* manager) const override;
  ZSmartPtr<ZObject> copy() const override;

  const ZData* library() const { return m_library.get(); }
  const ZString* vertexFunction() const { return m_vertexFunction.get(); }
  const ZString* fragmentFunction() const { return m_fragmentFunction.get(); }
  const ZDictionary* uniformLayout() const { return m_uniformLayout.get(); }

 private:
  ZGLEffectTypedLibraryNames() = default;

  ZSmartPtr<const ZData> m_library;
  ZSmartPtr<const ZString> m_vertexFunction;
  ZSmartPtr<const ZString> m_fragmentFunction;
  ZSmartPtr<const ZDictionary> m_uniformLayout;
};

class ZGLEffectTypedNames final : public ZGLEffectCode {
 public:
  static constexpr char kClassName[] = "ZGLEffectTypedNames";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLEffectTypedNames, ZGLEffectCode>(this, name); }

  // The layout is a dictionary from uniform name to ZGLUniformValue.
  static ZSmartPtr<ZGLEffectTypedNames> create(const ZString* vertexFunction, const ZString* fragmentFunction,
                                               const ZDictionary* uniformLayout);

  // Both function names and the layout present.
  bool isComplete() const override;
  // Always true.
  bool supportsBackend(ZGLStateManager* manager) const override;
  // A new ZGLEffectTypedNames over the same three objects.
  ZSmartPtr<ZObject> copy() const override;

  const ZString* vertexFunction() const { return m_vertexFunction.get(); }
  const ZString* fragmentFunction() const { return m_fragmentFunction.get(); }
  const ZDictionary* uniformLayout() const { return m_uniformLayout.get(); }

 private:
  ZGLEffectTypedNames() = default;

  ZSmartPtr<const ZString> m_vertexFunction;
  ZSmartPtr<const ZString> m_fragmentFunction;
  ZSmartPtr<const ZDictionary> m_uniformLayout;
};
