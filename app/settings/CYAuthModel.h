#pragma once
// The small form the credential prompt shows in the settings editor when a
// connection stops to ask for a login: the SSH tunnel's password or
// passphrase, the RD Gateway's login, or the VNC, RDP or VELA login of the
// computer itself.
//
// A form keeps its values in a dictionary of its own. It copies what it
// needs from the computer's record (and from the SSH server or gateway) when
// it is made and never writes into any record: everything the user types
// stays in the form until the prompt, after Done, reads it back with the
// read-back operation of the form's kind (applyToRecord of the protocol
// forms, and those of CYAuthModelSSHTunnel and CYAuthModelRDGateway).
//
// Forms live on the main thread, one per prompt.

#include <cstdint>
#include <initializer_list>

#include "app/app-settings/CYAppSettings.h"
#include "app/settings/CYSettingsModel.h"
#include "app/settings/RFBServerSettings.h"

class RDGServerSettings;
class SSHServerSettings;

class CYAuthModel : public CYSettingsModel {
 public:
  static constexpr char kClassName[] = "CYAuthModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYAuthModel, CYSettingsModel>(this, name); }

  // The text of the alert the prompt shows instead of a VNC or VELA form
  // that would have no type to choose (hasOfferedTypes).
  static constexpr char kNoAuthTypesMessage[] = "No available authentication types";

  // The form for one login, or null. The first rule that applies decides:
  // an SSH server gives the SSH tunnel form, a gateway the RD Gateway form;
  // otherwise the record's "connectionType" (exactly) gives the VNC, RDP or
  // VELA form; any other type, or none, gives null, and so does a null
  // record. The "Store Credentials" switch of the protocol forms starts from
  // the application settings given, or the application's own when null.
  static ZSmartPtr<CYAuthModel> create(RFBServerSettings* settings, SSHServerSettings* sshServer,
                                       RDGServerSettings* gateway, CYAppSettings* appSettings = nullptr);

  // Whether the prompt may show the record's protocol form: a VNC record
  // needs an offered security type, a VELA record an offered authentication
  // type that its form can show (one of "No Authentication", "Ask for
  // observe", "Ask for control", "Ask for file transfer", "Access Code",
  // "System Logon"); any other record has nothing to choose and may.
  static bool hasOfferedTypes(RFBServerSettings* settings);

  // Attaches the record: keeps it, reads its "connectionType" and starts
  // with no values.
  void setSettings(RFBServerSettings* settings);
  RFBServerSettings* settings() const { return m_settings.get(); }
  // The record's "connectionType" as it was when the record was attached.
  ZSmartPtr<ZString> connectionType() const { return m_connectionType; }

  // The form's own value, or null.
  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  // Stores the value in the form, replacing any earlier one; null removes
  // it. 0.
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  // The forms carry everything in their items: null for every key.
  ZSmartPtr<ZMutableDictionary> descriptionForKey(const ZString* key) override { return nullptr; }

  // The read-back of a protocol form after Done: writes the chosen type,
  // the credentials and the switch into the record, which must be of the
  // form's protocol. 0; -1 when this form writes into no computer record or
  // the record is of another protocol, which then stays as it was.
  virtual int32_t applyToRecord(RFBServerSettings* record);

  // A new form of the same kind for the same records, filled afresh from
  // them: values typed into this form are not carried over.
  ZSmartPtr<ZObject> copy() const override;

 protected:
  CYAuthModel() = default;

  // The records the copy is made for besides the computer's.
  virtual SSHServerSettings* copiedSSHServer() const { return nullptr; }
  virtual RDGServerSettings* copiedGateway() const { return nullptr; }

  void setAppSettings(CYAppSettings* appSettings);
  // The application setting that starts the protocol forms' "Store
  // Credentials" switch; YES when no application settings can be had, as
  // it is when the user never changed it.
  bool offerSavingCredentialsByDefault() const;

  // Stores a value taken from a record; null leaves the key absent.
  void setValue(const char* key, ZObject* value);
  // Whether the form's value of the key is absent, not text, or empty.
  bool isMissingText(const char* key);
  // Appends one error on the key.
  void addRequiredError(ZMutableArray* errors, const char* key, const char* message, const char* comment);
  // The rows of a Windows login: the user name (first responder), the
  // password and the optional domain.
  static void addWindowsLoginItems(ZMutableArray* items, const char* usernameKey, const char* passwordKey,
                                   const char* domainKey);
  // The "Store Credentials" switch of the key.
  static void addStoreCredentialsItem(ZMutableArray* items, const char* key);
  // Writes each key's value of the form into the record through its
  // setObjectForKey, in order; an absent value removes the record's key.
  void copyValuesToRecord(CYSettingsModel* record, std::initializer_list<const char*> keys);
  // The read-back of a form whose values go into the computer's record by
  // key: the record's stored secrets are read first, then the values are
  // copied, then the switch of the key becomes the record's needStoreAuth.
  void applyValuesToRecord(RFBServerSettings* record, std::initializer_list<const char*> keys,
                           const char* needStoreAuthKey);

 private:
  // Released in reverse order: app settings, values, connection type,
  // record.
  ZSmartPtr<RFBServerSettings> m_settings;
  ZSmartPtr<ZString> m_connectionType;
  ZSmartPtr<ZMutableDictionary> m_values;
  ZSmartPtr<CYAppSettings> m_appSettings;
};
