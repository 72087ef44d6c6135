#pragma once

// How the customer pays an order.

#include <QString>
#include <memory>

namespace pelvaro {

class TZahlungsArtInformation
{
public:
    virtual ~TZahlungsArtInformation() = default;
    // Copies the details from a source of the same class; other sources are ignored.
    virtual void Assign(const TZahlungsArtInformation *source) = 0;
    // A new payment object of the same class with the same details.
    virtual std::unique_ptr<TZahlungsArtInformation> Clone() const = 0;
    // The type word of the order file: "none", "creditcard", "bankcollection", "invoice".
    virtual QString TypeWord() const = 0;
};

class TZahlungsArtKeine : public TZahlungsArtInformation
{
public:
    void Assign(const TZahlungsArtInformation *) override {}
    std::unique_ptr<TZahlungsArtInformation> Clone() const override { return std::make_unique<TZahlungsArtKeine>(); }
    QString TypeWord() const override { return QStringLiteral("none"); }
};

class TZahlungsArtKreditKarte : public TZahlungsArtInformation
{
public:
    QString Id; // reference of the card payment check

    void Assign(const TZahlungsArtInformation *source) override
    {
        if (const auto *s = dynamic_cast<const TZahlungsArtKreditKarte *>(source))
            Id = s->Id;
    }
    std::unique_ptr<TZahlungsArtInformation> Clone() const override
    {
        auto copy = std::make_unique<TZahlungsArtKreditKarte>();
        copy->Assign(this);
        return copy;
    }
    QString TypeWord() const override { return QStringLiteral("creditcard"); }
};

class TZahlungsArtBankeinzug : public TZahlungsArtInformation
{
public:
    QString Blz;
    QString KontoNr;

    void Assign(const TZahlungsArtInformation *source) override
    {
        if (const auto *s = dynamic_cast<const TZahlungsArtBankeinzug *>(source)) {
            Blz = s->Blz;
            KontoNr = s->KontoNr;
        }
    }
    std::unique_ptr<TZahlungsArtInformation> Clone() const override
    {
        auto copy = std::make_unique<TZahlungsArtBankeinzug>();
        copy->Assign(this);
        return copy;
    }
    QString TypeWord() const override { return QStringLiteral("bankcollection"); }
};

class TZahlungsArtRechnung : public TZahlungsArtInformation
{
public:
    void Assign(const TZahlungsArtInformation *) override {}
    std::unique_ptr<TZahlungsArtInformation> Clone() const override { return std::make_unique<TZahlungsArtRechnung>(); }
    QString TypeWord() const override { return QStringLiteral("invoice"); }
};

} // namespace pelvaro
