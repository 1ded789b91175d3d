// The Modem Configuration page over its logic, a scripted host and a temporary home folder
// with the demo descriptors; helpers that choose list entries and tree items as a user does.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QString>
#include <memory>
#include <string>

#include "config/AdvancedConfigure.h"
#include "config/AdvancedConfigureDlg.h"
#include "modem/Radio.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"

class QTreeWidgetItem;

// Picks an entry of a drop-down list from its pop-up with the mouse.
void ChooseFromPopup(QComboBox* list, const QString& entry);

class ConfigPageFixture {
  protected:
    ConfigPageFixture();
    ~ConfigPageFixture();

    template <typename T>
    T* Find(const char* name) {
        T* child = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // The record of a parameter of the loaded descriptor.
    const ModemParameter& Param(const std::string& command);
    std::size_t IndexOf(const std::string& command);
    QTreeWidgetItem* ItemOf(const std::string& command);
    std::string Label(const std::string& command);
    std::string HelpText();

    // A user's choice in the Modem, Function Set or Version list.
    void Choose(const char* listName, const std::string& entry);
    // A click on the parameter's item in the tree.
    void SelectParameter(const std::string& command);
    // A click on a check box's indicator.
    void Click(const char* checkBoxName);

    CScriptedHost host;
    CHostScope scope{host};
    CTempFolder home;
    CRadio radio;
    CAdvancedConfigure config{radio, nullptr};
    std::unique_ptr<CAdvancedConfigureDlg> page;
};
