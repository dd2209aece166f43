/*
 * Adds labelled rows to a RecordForm, each bound by its key to a property of the record the form
 * edits. The rows appear in the order of the calls. The contact rows serve businesses and clients
 * alike, and the default rows hold what a business passes to new clients and a client to new
 * invoices.
 */
#pragma once

#include <QFormLayout>
#include <QObject>

#include "widgets/RecordForm.h"

namespace vantalo {

// The contact fields of a company, shown alike for businesses and clients.
inline void addContactFields(RecordForm& form, QFormLayout* layout) {
    form.addLine(layout, QObject::tr("Company Name"), "companyName");
    // The check's label says it decides whether the company name is shown instead of the person's
    // name.
    form.addCheck(layout, QObject::tr("Show the company name (not the person's)"), "isCompany");
    form.addLine(layout, QObject::tr("First Name"), "firstName");
    form.addLine(layout, QObject::tr("Last Name"), "lastName");
    form.addLine(layout, QObject::tr("Abbreviation"), "abbreviation");
    form.addLine(layout, QObject::tr("Email"), "emailAddress");
    form.addLine(layout, QObject::tr("Phone"), "phoneNumber");
    form.addLine(layout, QObject::tr("Website"), "websiteURL");
    // The street is the one contact field added through addText rather than addLine.
    form.addText(layout, QObject::tr("Street"), "addressStreet");
    form.addLine(layout, QObject::tr("City"), "addressCity");
    form.addLine(layout, QObject::tr("State"), "addressState");
    form.addLine(layout, QObject::tr("Postal Code"), "addressZipcode");
    form.addLine(layout, QObject::tr("Country"), "addressCountryKey");
}

// The defaults a business gives its new clients and a client its new invoices.
inline void addDefaultFields(RecordForm& form, QFormLayout* layout) {
    // Both rates are read as currency amounts, and the tax rates further down as percentages.
    form.addLine(layout, QObject::tr("Hourly Rate"), "defaultHourlyRate", FieldKind::Currency);
    form.addLine(layout, QObject::tr("Mileage Rate"), "defaultMileageCost", FieldKind::Currency);
    // Days until due are limited to whole numbers from 0 to 3650.
    form.addInteger(layout, QObject::tr("Days Until Due"), "defaultDueDateIncrement", 0, 3650);
    form.addCheck(layout, QObject::tr("Due on receipt"), "defaultDueOnReceipt");
    form.addLine(layout, QObject::tr("Tax 1 Label"), "defaultTax1Label");
    form.addLine(layout, QObject::tr("Tax 1 Rate"), "defaultTax1Rate", FieldKind::Percent);
    form.addLine(layout, QObject::tr("Tax 2 Label"), "defaultTax2Label");
    form.addLine(layout, QObject::tr("Tax 2 Rate"), "defaultTax2Rate", FieldKind::Percent);
    // The label describes tax 2 as charged on tax 1 as well when this is checked.
    form.addCheck(layout, QObject::tr("Tax 2 is charged on tax 1 too"), "defaultTax2Cumulative");
    form.addLine(layout, QObject::tr("Invoice Theme"), "defaultTemplate");
    form.addText(layout, QObject::tr("Invoice Footer"), "defaultInvoiceFooter");
}

}  // namespace vantalo
