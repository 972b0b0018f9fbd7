// TWinbank: one card transaction with the bank's card-payment web service
// per call of Contact. The caller sets the merchant, transaction and card
// properties, calls Contact and reads the reply members. The exchange is
// one HTTPS POST of an XML request document (declared and sent in
// ISO-8859-7) to BankURL, answered by an XML document of the same shape.
//
// Safety: Contact talks only to an https BankURL (and follows redirects
// only to https addresses), with the server's certificate checked in full;
// User and Password go out as HTTP basic authentication over that
// connection alone; nothing of the request (card number, expiry, cvv2,
// password) is logged or kept anywhere. The exchange is bounded in time and
// the reply in size.
//
// Setters apply the rules of each property and return false when the value
// kept differs from the one given (clamped into its range, rounded, cut or
// cleaned), so that a caller can see that its value was not taken as it
// was. Texts are code page 1253.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class QObject;

enum TTransType : int {
    ttAuthorization = 0,
    ttSettle = 1,
    ttSale = 2,
    ttRefund = 3,
    ttCloseBatch = 4,
    tt05 = 5,
    tt06 = 6,
    ttUnknown = 7,
};
enum TChannelType : int { ctMOTO = 0, ctECommerce = 1, ctCardPresent = 2 };
enum TCurrencyType : int { crEuro = 0 };
enum TEntryType : int { etNone = 0, etKeyEntry = 1, etSwipe = 2, etEMV = 3 };
enum TCardType : int { ctVISA = 0, ctMASTERCARD = 1 };

class TWinbank {
public:
    // The bank's service address when the machine's settings name no other
    // payment host: the string value "WinbankHost" under
    // HKEY_LOCAL_MACHINE "SOFTWARE\Tesk Marlov" gives the host of
    // "https://HOST/WebService/service.asp".
    static std::string DefaultBankURL();

    explicit TWinbank(QObject* owner = nullptr);

    // Runs one exchange and fills the reply members, which are cleared
    // first. Any failure (an address that is not https, a failed
    // connection or send, a reply that is not the reply document) gives
    // ErrorCode 999 with ErrorDescription "Exception in component code",
    // or "Bank address is not HTTPS" for an address that is not https.
    void Contact();

    // --- Published properties ---------------------------------------------
    std::uint32_t MerchantID() const { return merchant_id_; }
    bool SetMerchantID(std::uint32_t value);
    std::uint32_t PosId() const { return pos_id_; }
    bool SetPosId(std::uint32_t value);
    // Clamped to 0..7; sets the transaction code, name and Method.
    TTransType TransType() const { return trans_type_; }
    bool SetTransType(int value);
    // "Request", or empty for ttUnknown.
    const std::string& Method() const { return method_; }
    // Clamped to 0..2; then EntryType is applied again for the new channel.
    TChannelType ChannelType() const { return channel_type_; }
    bool SetChannelType(int value);
    // Trimmed; at most 50 characters (cut, then trimmed again).
    const std::string& User() const { return user_; }
    bool SetUser(const std::string& value);
    const std::string& Password() const { return password_; }
    bool SetPassword(const std::string& value);
    // Clamped to 0..0 (euro, currency code 978).
    TCurrencyType Currency() const { return currency_; }
    bool SetCurrency(int value);
    // The amount in whole cents: a value is rounded half away from zero to
    // cents as it is written in decimal (19.999 is 2000 cents, 1.005 is
    // 101); amounts beyond what a 64-bit count of cents holds are clamped.
    double Amount() const { return static_cast<double>(amount_cents_) / 100.0; }
    bool SetAmount(double value);
    std::int64_t AmountCents() const { return amount_cents_; }
    void SetAmountCents(std::int64_t cents) { amount_cents_ = cents; }
    // 0 after construction; clamped to 1..99.
    std::uint32_t Installments() const { return installments_; }
    bool SetInstallments(std::uint32_t value);
    // Card-present channel: clamped to 1..3; other channels: etNone. Unless
    // card-present with swipe, Track2 is emptied.
    TEntryType EntryType() const { return entry_type_; }
    bool SetEntryType(int value);
    // Clamped to 0..1.
    TCardType CardType() const { return card_type_; }
    bool SetCardType(int value);
    // Digits only (everything else dropped), at most 20.
    const std::string& CardNumber() const { return card_number_; }
    bool SetCardNumber(const std::string& value);
    // Clamped to 1..12.
    std::uint32_t ExpirationMonth() const { return expiration_month_; }
    bool SetExpirationMonth(std::uint32_t value);
    // Clamped to the year of construction .. 20 years later.
    std::uint32_t ExpirationYear() const { return expiration_year_; }
    bool SetExpirationYear(std::uint32_t value);
    // Clamped to 0..9999.
    std::uint32_t cvv2() const { return cvv2_; }
    bool Setcvv2(std::uint32_t value);
    const std::string& BankURL() const { return bank_url_; }
    bool SetBankURL(const std::string& value);
    // Kept only for the card-present channel with swipe entry; at most 255
    // characters.
    const std::string& Track2() const { return track2_; }
    bool SetTrack2(const std::string& value);

    // --- Bounds of one exchange ---------------------------------------------
    // Contact gives up (ErrorCode 999) when the whole exchange takes longer
    // than this, in milliseconds, or the reply is longer than kMaxReplyBytes:
    // a bank that drips or floods its answer holds the caller no longer.
    static constexpr std::size_t kMaxReplyBytes = 1024 * 1024;
    unsigned ContactTimeLimitMs = 120000;

    // --- Request side -----------------------------------------------------
    // Empty: the current time in seconds since 1970 is sent.
    std::string MerchantReference;
    // 0: none sent.
    std::uint32_t TransactionID = 0;
    double PreOrderDate() const { return pre_order_date_; }
    void SetPreOrderDate(double value) { pre_order_date_ = value; }

    // --- Reply side, written by Contact -----------------------------------
    int ErrorCode = 0;
    std::string ErrorDescription;
    int ReplyTransactionID = 0;
    std::string ReplyMerchantReference;
    bool SuccessFlagZero = false;
    std::string ResponseCode;
    std::string ResponseDescription;
    std::string ApprovalCode;
    std::string RetrievalRef;

    // The request document Contact sends now, as its bytes (ISO-8859-7).
    std::string RequestDocument() const;

    // Reads a reply document into the reply members (cleared first); false,
    // with ErrorCode 999, when it is not one.
    bool ReadReply(const std::string& reply);

private:
    void ClearReply();
    void Fail(const char* description);

    std::uint32_t merchant_id_ = 0;
    std::uint32_t pos_id_ = 0;
    TTransType trans_type_ = ttAuthorization;
    std::string method_ = "Request";
    std::string trans_type_code_;
    std::string trans_name_;
    TChannelType channel_type_ = ctMOTO;
    std::string channel_name_;
    std::string user_;
    std::string password_;
    TCurrencyType currency_ = crEuro;
    int currency_code_ = 978;
    std::int64_t amount_cents_ = 0;
    std::uint32_t installments_ = 0;
    TEntryType entry_type_ = etNone;
    std::string entry_name_;
    TCardType card_type_ = ctVISA;
    int card_type_code_ = 1;
    std::string card_number_;
    std::uint32_t expiration_month_ = 1;
    std::uint32_t expiration_year_ = 2000;
    std::uint32_t cvv2_ = 0;
    std::string bank_url_;
    std::string track2_;
    double pre_order_date_ = 0;
    std::uint32_t today_year_ = 2000;
};
