// The platform's Bluetooth LE GATT records and the function types of "BluetoothAPIs.dll".
//
// The MinGW headers have no Bluetooth LE declarations, so they are declared here in the platform's own
// layout: natural alignment, no packing pragma (the platform's headers use none), 64-bit pointers. The
// static assertions hold the sizes and offsets of the 64-bit platform, so these records pass unchanged
// to the real system library on Windows. Where a later MinGW release brings its own declarations
// (bthledef.h), this header must give way to them; the guard names follow the platform's headers.
#pragma once

#include <ostrand/platform.h>

#include <cstddef>

#if !defined(__BTHLEDEF_H__)
#define __BTHLEDEF_H__

// Identifies a GATT attribute type either by a 16-bit short id or by a full GUID, and IsShortUuid
// says which union member is meant. GUID starts with a 32-bit member, so the union is 4-aligned:
// three padding bytes follow the flag, the union starts at offset 4, and the record is 4 + 16 = 20
// bytes, as asserted below.
typedef struct _BTH_LE_UUID
{
    BOOLEAN IsShortUuid;
    union
    {
        USHORT ShortUuid;
        GUID LongUuid;
    } Value;
} BTH_LE_UUID, *PBTH_LE_UUID;

// The 20-byte UUID puts AttributeHandle at offset 20. Two bytes of tail padding round the record
// to 24, so every element of a service array keeps its UUID 4-aligned.
typedef struct _BTH_LE_GATT_SERVICE
{
    BTH_LE_UUID ServiceUuid;
    USHORT AttributeHandle;
} BTH_LE_GATT_SERVICE, *PBTH_LE_GATT_SERVICE;

// The enumerators count up from 0, so CustomDescriptor is 6. The type is stored inside records
// that go to the system library, which is why its 32-bit size is asserted below.
typedef enum _BTH_LE_GATT_DESCRIPTOR_TYPE
{
    CharacteristicExtendedProperties,
    CharacteristicUserDescription,
    ClientCharacteristicConfiguration,
    ServerCharacteristicConfiguration,
    CharacteristicFormat,
    CharacteristicAggregateFormat,
    CustomDescriptor
} BTH_LE_GATT_DESCRIPTOR_TYPE,
    *PBTH_LE_GATT_DESCRIPTOR_TYPE;

// ServiceHandle takes bytes 0-1 and two padding bytes align the UUID to offset 4. The two handles
// follow at 24 and 26, and the eight one-byte flags fill bytes 28 to 35 with no gap, for 36 bytes
// in all.
typedef struct _BTH_LE_GATT_CHARACTERISTIC
{
    USHORT ServiceHandle;
    BTH_LE_UUID CharacteristicUuid;
    USHORT AttributeHandle;
    USHORT CharacteristicValueHandle;
    BOOLEAN IsBroadcastable;
    BOOLEAN IsReadable;
    BOOLEAN IsWritable;
    BOOLEAN IsWritableWithoutResponse;
    BOOLEAN IsSignedWritable;
    BOOLEAN IsNotifiable;
    BOOLEAN IsIndicatable;
    BOOLEAN HasExtendedProperties;
} BTH_LE_GATT_CHARACTERISTIC, *PBTH_LE_GATT_CHARACTERISTIC;

// A variable-length record: DataSize bytes follow in Data.
typedef struct _BTH_LE_GATT_CHARACTERISTIC_VALUE
{
    // Data begins at offset 4 and the record is padded to 8. A buffer for n value bytes therefore
    // needs at least 4 + n bytes (14 for 10 bytes), not sizeof plus n.
    ULONG DataSize;
    UCHAR Data[1];
} BTH_LE_GATT_CHARACTERISTIC_VALUE, *PBTH_LE_GATT_CHARACTERISTIC_VALUE;

// The 32-bit DescriptorType at offset 4 pushes the UUID to offset 8. The UUID ends at 28,
// AttributeHandle takes bytes 28-29, and tail padding rounds the record to 32.
typedef struct _BTH_LE_GATT_DESCRIPTOR
{
    USHORT ServiceHandle;
    USHORT CharacteristicHandle;
    BTH_LE_GATT_DESCRIPTOR_TYPE DescriptorType;
    BTH_LE_UUID DescriptorUuid;
    USHORT AttributeHandle;
} BTH_LE_GATT_DESCRIPTOR, *PBTH_LE_GATT_DESCRIPTOR;

// A variable-length record: DataSize bytes follow in Data.
typedef struct _BTH_LE_GATT_DESCRIPTOR_VALUE
{
    BTH_LE_GATT_DESCRIPTOR_TYPE DescriptorType;
    BTH_LE_UUID DescriptorUuid;
    // The anonymous union starts at offset 24 and is as large as CharacteristicFormat, its widest
    // member. That member holds two bytes, two padding bytes, Unit at 28 to 48, NameSpace at 48,
    // three padding bytes and Description at 52 to 72. DescriptorType tells which member holds the
    // values.
    union
    {
        struct
        {
            BOOLEAN IsReliableWriteEnabled;
            BOOLEAN IsAuxiliariesWritable;
        } CharacteristicExtendedProperties;
        struct
        {
            BOOLEAN IsSubscribeToNotification;
            BOOLEAN IsSubscribeToIndication;
        } ClientCharacteristicConfiguration;
        struct
        {
            BOOLEAN IsBroadcast;
        } ServerCharacteristicConfiguration;
        struct
        {
            UCHAR Format;
            UCHAR Exponent;
            BTH_LE_UUID Unit;
            UCHAR NameSpace;
            BTH_LE_UUID Description;
        } CharacteristicFormat;
    };
    // Because the union ends at 72, DataSize lands at 72 and Data at 76. A buffer for n data bytes
    // needs at least 76 + n bytes.
    ULONG DataSize;
    UCHAR Data[1];
} BTH_LE_GATT_DESCRIPTOR_VALUE, *PBTH_LE_GATT_DESCRIPTOR_VALUE;

typedef enum _BTH_LE_GATT_EVENT_TYPE
{
    // The only event type, with the value 0.
    CharacteristicValueChangedEvent
} BTH_LE_GATT_EVENT_TYPE;

// Context is the callbackContext that was given to PFN_BluetoothGATTRegisterEvent for this
// registration.
typedef VOID(CALLBACK* PFNBLUETOOTH_GATT_EVENT_CALLBACK)(BTH_LE_GATT_EVENT_TYPE EventType,
                                                         PVOID EventOutParameter, PVOID Context);

// The event parameter of a CharacteristicValueChangedEvent registration: the characteristics watched.
typedef struct _BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION
{
    // NumCharacteristics gives how many elements are stored from Characteristics on. Each element
    // is 36 bytes starting at offset 4, so n of them need 4 + 36 * n bytes (112 for three), not
    // sizeof times n.
    USHORT NumCharacteristics;
    BTH_LE_GATT_CHARACTERISTIC Characteristics[1];
} BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION, *PBLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION;

// The event output parameter of a CharacteristicValueChangedEvent.
typedef struct _BLUETOOTH_GATT_VALUE_CHANGED_EVENT
{
    // Six padding bytes follow the USHORT, so the size_t starts at 8, the pointer at 16, and the
    // record is 24 bytes.
    USHORT ChangedAttributeHandle;
    size_t CharacteristicValueDataSize;
    PBTH_LE_GATT_CHARACTERISTIC_VALUE CharacteristicValue;
} BLUETOOTH_GATT_VALUE_CHANGED_EVENT, *PBLUETOOTH_GATT_VALUE_CHANGED_EVENT;

// PFN_BluetoothGATTBeginReliableWrite fills this 64-bit context through a pointer. The set, end
// and abort functions then take it by value.
typedef ULONG64 BTH_LE_GATT_RELIABLE_WRITE_CONTEXT, *PBTH_LE_GATT_RELIABLE_WRITE_CONTEXT;
typedef HANDLE BLUETOOTH_GATT_EVENT_HANDLE;

// Each flag is one bit (0x1 to 0x40), so flags combine with OR, and BLUETOOTH_GATT_FLAG_NONE
// leaves all of them clear.
#define BLUETOOTH_GATT_FLAG_NONE 0x00000000
#define BLUETOOTH_GATT_FLAG_CONNECTION_ENCRYPTED 0x00000001
#define BLUETOOTH_GATT_FLAG_CONNECTION_AUTHENTICATED 0x00000002
#define BLUETOOTH_GATT_FLAG_FORCE_READ_FROM_DEVICE 0x00000004
#define BLUETOOTH_GATT_FLAG_FORCE_READ_FROM_CACHE 0x00000008
#define BLUETOOTH_GATT_FLAG_SIGNED_WRITE 0x00000010
#define BLUETOOTH_GATT_FLAG_WRITE_WITHOUT_RESPONSE 0x00000020
#define BLUETOOTH_GATT_FLAG_RETURN_ALL 0x00000040

#endif // __BTHLEDEF_H__

// The 64-bit platform's layout.
static_assert(sizeof(void*) == 8, "the records are laid out for 64-bit Windows");
// These assertions lie outside the guard, so they also check the platform's own declarations when
// bthledef.h came first. A failing assertion means some field or padding differs from the layout
// the records are passed in.
static_assert(sizeof(BTH_LE_UUID) == 20 && offsetof(BTH_LE_UUID, Value) == 4, "BTH_LE_UUID");
static_assert(sizeof(BTH_LE_GATT_SERVICE) == 24 && offsetof(BTH_LE_GATT_SERVICE, AttributeHandle) == 20,
              "BTH_LE_GATT_SERVICE");
static_assert(sizeof(BTH_LE_GATT_CHARACTERISTIC) == 36 &&
                  offsetof(BTH_LE_GATT_CHARACTERISTIC, CharacteristicUuid) == 4 &&
                  offsetof(BTH_LE_GATT_CHARACTERISTIC, AttributeHandle) == 24 &&
                  offsetof(BTH_LE_GATT_CHARACTERISTIC, CharacteristicValueHandle) == 26 &&
                  offsetof(BTH_LE_GATT_CHARACTERISTIC, IsReadable) == 29 &&
                  offsetof(BTH_LE_GATT_CHARACTERISTIC, HasExtendedProperties) == 35,
              "BTH_LE_GATT_CHARACTERISTIC");
static_assert(sizeof(BTH_LE_GATT_CHARACTERISTIC_VALUE) == 8 &&
                  offsetof(BTH_LE_GATT_CHARACTERISTIC_VALUE, Data) == 4,
              "BTH_LE_GATT_CHARACTERISTIC_VALUE");
static_assert(sizeof(BTH_LE_GATT_DESCRIPTOR) == 32 && offsetof(BTH_LE_GATT_DESCRIPTOR, DescriptorType) == 4 &&
                  offsetof(BTH_LE_GATT_DESCRIPTOR, DescriptorUuid) == 8 &&
                  offsetof(BTH_LE_GATT_DESCRIPTOR, AttributeHandle) == 28,
              "BTH_LE_GATT_DESCRIPTOR");
static_assert(sizeof(BTH_LE_GATT_DESCRIPTOR_VALUE) == 80 &&
                  offsetof(BTH_LE_GATT_DESCRIPTOR_VALUE, DescriptorUuid) == 4 &&
                  offsetof(BTH_LE_GATT_DESCRIPTOR_VALUE, CharacteristicFormat) == 24 &&
                  offsetof(BTH_LE_GATT_DESCRIPTOR_VALUE, DataSize) == 72 &&
                  offsetof(BTH_LE_GATT_DESCRIPTOR_VALUE, Data) == 76,
              "BTH_LE_GATT_DESCRIPTOR_VALUE");
static_assert(sizeof(BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION) == 40 &&
                  offsetof(BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION, Characteristics) == 4,
              "BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION");
static_assert(sizeof(BLUETOOTH_GATT_VALUE_CHANGED_EVENT) == 24 &&
                  offsetof(BLUETOOTH_GATT_VALUE_CHANGED_EVENT, CharacteristicValueDataSize) == 8 &&
                  offsetof(BLUETOOTH_GATT_VALUE_CHANGED_EVENT, CharacteristicValue) == 16,
              "BLUETOOTH_GATT_VALUE_CHANGED_EVENT");
// The enumerations must be 4 bytes because DescriptorType sits before fields whose offsets are
// asserted above. Any other size would shift those fields.
static_assert(sizeof(BTH_LE_GATT_EVENT_TYPE) == 4 && sizeof(BTH_LE_GATT_DESCRIPTOR_TYPE) == 4,
              "the platform's enumerations are 32 bits");

// The thirteen functions of "BluetoothAPIs.dll", in the platform's signatures.
typedef HRESULT(WINAPI* PFN_BluetoothGATTGetServices)(HANDLE device, USHORT count,
                                                      PBTH_LE_GATT_SERVICE buffer, USHORT* actual,
                                                      ULONG flags);
// Like the other enumeration functions, it takes in count the number of elements that buffer can
// hold and writes a count through actual.
typedef HRESULT(WINAPI* PFN_BluetoothGATTGetIncludedServices)(HANDLE device, PBTH_LE_GATT_SERVICE parent,
                                                              USHORT count, PBTH_LE_GATT_SERVICE buffer,
                                                              USHORT* actual, ULONG flags);
typedef HRESULT(WINAPI* PFN_BluetoothGATTGetCharacteristics)(HANDLE device, PBTH_LE_GATT_SERVICE service,
                                                             USHORT count, PBTH_LE_GATT_CHARACTERISTIC buffer,
                                                             USHORT* actual, ULONG flags);
typedef HRESULT(WINAPI* PFN_BluetoothGATTGetDescriptors)(HANDLE device,
                                                         PBTH_LE_GATT_CHARACTERISTIC characteristic,
                                                         USHORT count, PBTH_LE_GATT_DESCRIPTOR buffer,
                                                         USHORT* actual, ULONG flags);
// size is the byte size of value, which must cover the header offset of Data plus the value bytes.
// A size is written back through sizeRequired.
typedef HRESULT(WINAPI* PFN_BluetoothGATTGetCharacteristicValue)(HANDLE device,
                                                                 PBTH_LE_GATT_CHARACTERISTIC characteristic,
                                                                 ULONG size,
                                                                 PBTH_LE_GATT_CHARACTERISTIC_VALUE value,
                                                                 USHORT* sizeRequired, ULONG flags);
typedef HRESULT(WINAPI* PFN_BluetoothGATTGetDescriptorValue)(HANDLE device,
                                                             PBTH_LE_GATT_DESCRIPTOR descriptor, ULONG size,
                                                             PBTH_LE_GATT_DESCRIPTOR_VALUE value,
                                                             USHORT* sizeRequired, ULONG flags);
// Writes the context that PFN_BluetoothGATTSetCharacteristicValue,
// PFN_BluetoothGATTEndReliableWrite and PFN_BluetoothGATTAbortReliableWrite later take by value.
typedef HRESULT(WINAPI* PFN_BluetoothGATTBeginReliableWrite)(HANDLE device,
                                                             PBTH_LE_GATT_RELIABLE_WRITE_CONTEXT context,
                                                             ULONG flags);
// Takes the variable-length value record by pointer and the reliable-write context by value.
typedef HRESULT(WINAPI* PFN_BluetoothGATTSetCharacteristicValue)(HANDLE device,
                                                                 PBTH_LE_GATT_CHARACTERISTIC characteristic,
                                                                 PBTH_LE_GATT_CHARACTERISTIC_VALUE value,
                                                                 BTH_LE_GATT_RELIABLE_WRITE_CONTEXT context,
                                                                 ULONG flags);
typedef HRESULT(WINAPI* PFN_BluetoothGATTEndReliableWrite)(HANDLE device,
                                                           BTH_LE_GATT_RELIABLE_WRITE_CONTEXT context,
                                                           ULONG flags);
typedef HRESULT(WINAPI* PFN_BluetoothGATTAbortReliableWrite)(HANDLE device,
                                                             BTH_LE_GATT_RELIABLE_WRITE_CONTEXT context,
                                                             ULONG flags);
// Unlike the characteristic setter, it takes no reliable-write context.
typedef HRESULT(WINAPI* PFN_BluetoothGATTSetDescriptorValue)(HANDLE device,
                                                             PBTH_LE_GATT_DESCRIPTOR descriptor,
                                                             PBTH_LE_GATT_DESCRIPTOR_VALUE value,
                                                             ULONG flags);
// The first handle is named service, unlike the device handle the other functions take. For
// CharacteristicValueChangedEvent, eventParameter points to a
// BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION, and eventHandle receives the handle that
// PFN_BluetoothGATTUnregisterEvent takes.
typedef HRESULT(WINAPI* PFN_BluetoothGATTRegisterEvent)(HANDLE service, BTH_LE_GATT_EVENT_TYPE type,
                                                        PVOID eventParameter,
                                                        PFNBLUETOOTH_GATT_EVENT_CALLBACK callback,
                                                        PVOID callbackContext,
                                                        BLUETOOTH_GATT_EVENT_HANDLE* eventHandle,
                                                        ULONG flags);
// Takes the handle that PFN_BluetoothGATTRegisterEvent wrote through eventHandle.
typedef HRESULT(WINAPI* PFN_BluetoothGATTUnregisterEvent)(BLUETOOTH_GATT_EVENT_HANDLE eventHandle,
                                                          ULONG flags);
