#include "storage/DefaultRefTypeTable.h"

// Generated from resources/RefTypeTable.xml; edit that file and copy it here.

namespace OZ::Store {

namespace {

constexpr char kText[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<!-- The reference types a new user starts with. Each type lists its fields in the order the
     editor shows them; a field without a label takes the label of the field catalogue. -->
<reference-types version="1">
  <fields>
    <field id="1" label="Reference Type"/>
    <field id="2" label="Record Number"/>
    <field id="3" label="Title"/>
    <field id="4" label="Author"/>
    <field id="5" label="Date"/>
    <field id="6" label="Notes"/>
    <field id="7" label="Keywords"/>
    <field id="12" label="Volume"/>
    <field id="13" label="Secondary Title"/>
    <field id="14" label="Secondary Author"/>
    <field id="15" label="Number"/>
    <field id="16" label="Place Published"/>
    <field id="17" label="Publisher"/>
    <field id="18" label="Custom 1"/>
    <field id="19" label="Custom 2"/>
    <field id="20" label="Custom 3"/>
    <field id="21" label="Custom 4"/>
    <field id="22" label="Custom 5"/>
    <field id="23" label="Tertiary Title"/>
    <field id="24" label="Tertiary Author"/>
    <field id="25" label="Abstract"/>
    <field id="26" label="ISBN/ISSN"/>
    <field id="33" label="URL"/>
    <field id="34" label="File Attachments"/>
    <field id="38" label="Number of Volumes"/>
    <field id="39" label="Pages"/>
    <field id="40" label="Custom 6"/>
    <field id="41" label="Year"/>
    <field id="43" label="Type of Work"/>
    <field id="44" label="Edition"/>
    <field id="45" label="Label"/>
    <field id="46" label="Alternate Title"/>
    <field id="47" label="Short Title"/>
    <field id="48" label="Call Number"/>
    <field id="49" label="Accession Number"/>
    <field id="50" label="Section"/>
    <field id="51" label="Original Publication"/>
    <field id="52" label="Reprint Edition"/>
    <field id="53" label="Reviewed Item"/>
    <field id="54" label="Author Address"/>
    <field id="55" label="Figure"/>
    <field id="56" label="Caption"/>
    <field id="57" label="Subsidiary Author"/>
    <field id="58" label="Custom 7"/>
    <field id="59" label="DOI"/>
    <field id="60" label="Translated Author"/>
    <field id="61" label="Translated Title"/>
    <field id="62" label="Name of Database"/>
    <field id="63" label="Database Provider"/>
    <field id="64" label="Research Notes"/>
    <field id="65" label="Language"/>
    <field id="66" label="Access Date"/>
    <field id="67" label="Custom 8"/>
    <field id="68" label="Added to Library"/>
    <field id="69" label="Last Updated"/>
    <field id="70" label="Full-Text Download"/>
    <field id="71" label="Read Status"/>
    <field id="72" label="Rating"/>
  </fields>
  <type id="17" local="0" name="Journal Article">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Journal"/>
    <field id="12"/>
    <field id="15" label="Issue"/>
    <field id="39"/>
    <field id="50" label="Start Page"/>
    <field id="38" label="Epub Date"/>
    <field id="5"/>
    <field id="43" label="Type of Article"/>
    <field id="26" label="ISSN"/>
    <field id="51" label="Original Publication"/>
    <field id="52" label="Reprint Edition"/>
    <field id="53" label="Reviewed Item"/>
    <field id="18" label="Legal Note"/>
    <field id="19" label="PMCID"/>
    <field id="20" label="NIHMSID"/>
    <field id="21" label="Article Number"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="46" label="Alternate Journal"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="6" local="1" name="Book">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12" label="Volume"/>
    <field id="38" label="Number of Volumes"/>
    <field id="15" label="Series Volume"/>
    <field id="39" label="Number of Pages"/>
    <field id="14" label="Series Editor"/>
    <field id="13" label="Series Title"/>
    <field id="24" label="Translator"/>
    <field id="23" label="Translated Title"/>
    <field id="44"/>
    <field id="5"/>
    <field id="43" label="Type of Work"/>
    <field id="26" label="ISBN"/>
    <field id="51"/>
    <field id="52"/>
    <field id="53"/>
    <field id="57" label="Editor"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="5" local="2" name="Book Section">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14" label="Editor"/>
    <field id="13" label="Book Title"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="38" label="Number of Volumes"/>
    <field id="15" label="Series Volume"/>
    <field id="39"/>
    <field id="50" label="Chapter"/>
    <field id="24" label="Series Editor"/>
    <field id="23" label="Series Title"/>
    <field id="44"/>
    <field id="5"/>
    <field id="26" label="ISBN"/>
    <field id="51"/>
    <field id="52"/>
    <field id="53"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="28" local="3" name="Edited Book">
    <field id="4" label="Editor"/>
    <field id="41"/>
    <field id="3"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="38"/>
    <field id="15" label="Series Volume"/>
    <field id="39" label="Number of Pages"/>
    <field id="14" label="Series Editor"/>
    <field id="13" label="Series Title"/>
    <field id="44"/>
    <field id="5"/>
    <field id="26" label="ISBN"/>
    <field id="51"/>
    <field id="52"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="10" local="4" name="Conference Proceedings">
    <field id="4"/>
    <field id="41" label="Year of Conference"/>
    <field id="3"/>
    <field id="14" label="Editor"/>
    <field id="13" label="Conference Name"/>
    <field id="16" label="Conference Location"/>
    <field id="17"/>
    <field id="12"/>
    <field id="38"/>
    <field id="15" label="Issue"/>
    <field id="39"/>
    <field id="24" label="Series Editor"/>
    <field id="23" label="Series Title"/>
    <field id="44"/>
    <field id="5" label="Date"/>
    <field id="26" label="ISBN"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="47" local="5" name="Conference Paper">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14" label="Editor"/>
    <field id="13" label="Conference Name"/>
    <field id="16" label="Conference Location"/>
    <field id="17"/>
    <field id="12"/>
    <field id="39"/>
    <field id="5"/>
    <field id="15" label="Issue"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="32" local="6" name="Thesis">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14" label="Academic Department"/>
    <field id="16" label="City"/>
    <field id="17" label="University"/>
    <field id="12" label="Degree"/>
    <field id="39"/>
    <field id="5"/>
    <field id="43" label="Thesis Type"/>
    <field id="26" label="ISBN"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="27" local="7" name="Report">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14" label="Series Editor"/>
    <field id="13" label="Series Title"/>
    <field id="16"/>
    <field id="17" label="Institution"/>
    <field id="12"/>
    <field id="15" label="Document Number"/>
    <field id="39"/>
    <field id="5"/>
    <field id="43" label="Type"/>
    <field id="26" label="Report Number"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="12" local="8" name="Web Page">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Series Title"/>
    <field id="16" label="Place Published"/>
    <field id="17"/>
    <field id="12" label="Access Year"/>
    <field id="15" label="Access Date"/>
    <field id="43" label="Type of Medium"/>
    <field id="5"/>
    <field id="66" label="Date Accessed"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="16" local="9" name="Electronic Article">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Periodical Title"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="15" label="Issue"/>
    <field id="39"/>
    <field id="5"/>
    <field id="43" label="Type of Medium"/>
    <field id="26" label="ISSN"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="44" local="10" name="Electronic Book">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14" label="Editor"/>
    <field id="13" label="Secondary Title"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="39"/>
    <field id="44"/>
    <field id="5"/>
    <field id="43" label="Type of Medium"/>
    <field id="26" label="ISBN"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="19" local="11" name="Magazine Article">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Magazine"/>
    <field id="12"/>
    <field id="15" label="Issue Number"/>
    <field id="39"/>
    <field id="5"/>
    <field id="43" label="Type of Article"/>
    <field id="26" label="ISSN"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="23" local="12" name="Newspaper Article">
    <field id="4" label="Reporter"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Newspaper"/>
    <field id="16" label="City"/>
    <field id="12"/>
    <field id="15" label="Issue"/>
    <field id="39" label="Pages"/>
    <field id="50" label="Section"/>
    <field id="44"/>
    <field id="5"/>
    <field id="43" label="Type of Article"/>
    <field id="26" label="ISSN"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="25" local="13" name="Patent">
    <field id="4" label="Inventor"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Published Source"/>
    <field id="16" label="Country"/>
    <field id="17" label="Assignee"/>
    <field id="12" label="Patent Version Number"/>
    <field id="15" label="Application Number"/>
    <field id="39"/>
    <field id="5"/>
    <field id="43" label="Patent Type"/>
    <field id="26" label="Patent Number"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="26" local="14" name="Personal Communication">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14" label="Recipient"/>
    <field id="16"/>
    <field id="17"/>
    <field id="5"/>
    <field id="43" label="Type"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="9" local="15" name="Computer Program">
    <field id="4" label="Programmer"/>
    <field id="41"/>
    <field id="3"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12" label="Version"/>
    <field id="44"/>
    <field id="5"/>
    <field id="43" label="Type"/>
    <field id="26" label="ISBN"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="36" local="16" name="Dataset">
    <field id="4" label="Investigators"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Repository"/>
    <field id="16"/>
    <field id="17" label="Distributor"/>
    <field id="12" label="Version"/>
    <field id="15" label="Dataset Number"/>
    <field id="5"/>
    <field id="43" label="Type of Data"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="2" local="17" name="Artwork">
    <field id="4" label="Artist"/>
    <field id="41"/>
    <field id="3"/>
    <field id="16"/>
    <field id="17"/>
    <field id="5"/>
    <field id="43" label="Type of Work"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="3" local="18" name="Audiovisual Material">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Collection Title"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="15"/>
    <field id="5"/>
    <field id="43" label="Type of Work"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="4" local="19" name="Bill">
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Code"/>
    <field id="12" label="Code Volume"/>
    <field id="15" label="Bill Number"/>
    <field id="39"/>
    <field id="50" label="Code Section"/>
    <field id="23" label="Legislative Body"/>
    <field id="5"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="7" local="20" name="Case">
    <field id="4" label="Counsel"/>
    <field id="41"/>
    <field id="3" label="Case Name"/>
    <field id="13" label="Reporter"/>
    <field id="17" label="Court"/>
    <field id="12" label="Reporter Volume"/>
    <field id="39"/>
    <field id="5"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="21" local="21" name="Map">
    <field id="4" label="Cartographer"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Series Title"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12" label="Scale"/>
    <field id="44"/>
    <field id="5"/>
    <field id="43" label="Type"/>
    <field id="26" label="ISBN"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="20" local="22" name="Manuscript">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Collection Title"/>
    <field id="16"/>
    <field id="15" label="Number"/>
    <field id="39"/>
    <field id="5"/>
    <field id="43" label="Type of Work"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="31" local="23" name="Statute">
    <field id="41"/>
    <field id="3" label="Name of Act"/>
    <field id="13" label="Code"/>
    <field id="12" label="Code Number"/>
    <field id="15" label="Public Law Number"/>
    <field id="39"/>
    <field id="50" label="Sections"/>
    <field id="5"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="34" local="24" name="Unpublished Work">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Series Title"/>
    <field id="16"/>
    <field id="17" label="Institution"/>
    <field id="15" label="Number"/>
    <field id="39"/>
    <field id="5"/>
    <field id="43" label="Type of Work"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="39" local="25" name="Chart or Table">
    <field id="4" label="Created By"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Image Source Program"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12" label="Image Size"/>
    <field id="5"/>
    <field id="43" label="Type of Image"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="43" local="26" name="Blog">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Title of Blog"/>
    <field id="16"/>
    <field id="17"/>
    <field id="5"/>
    <field id="43" label="Type of Medium"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="45" local="27" name="Standard">
    <field id="4" label="Institution"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Section Title"/>
    <field id="16"/>
    <field id="17"/>
    <field id="15" label="Document Number"/>
    <field id="39"/>
    <field id="5"/>
    <field id="26" label="Number"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="46" local="28" name="Dictionary">
    <field id="4" label="Editor"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Dictionary Title"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="39"/>
    <field id="44"/>
    <field id="5"/>
    <field id="26" label="ISBN"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="48" local="29" name="Encyclopedia">
    <field id="4" label="Editor"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Encyclopedia Title"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="39"/>
    <field id="44"/>
    <field id="5"/>
    <field id="26" label="ISBN"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="49" local="30" name="Government Document">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Department"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="15"/>
    <field id="39"/>
    <field id="5"/>
    <field id="26" label="ISSN/ISBN"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="13" local="31" name="Generic">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14"/>
    <field id="13"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="38"/>
    <field id="15"/>
    <field id="39"/>
    <field id="50"/>
    <field id="24"/>
    <field id="23"/>
    <field id="44"/>
    <field id="5"/>
    <field id="43"/>
    <field id="57"/>
    <field id="47"/>
    <field id="46"/>
    <field id="26"/>
    <field id="59"/>
    <field id="51"/>
    <field id="52"/>
    <field id="53"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="70"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="60"/>
    <field id="61"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="50" local="32" name="Grant">
    <field id="4" label="Investigators"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Sponsor"/>
    <field id="16"/>
    <field id="17" label="Institution"/>
    <field id="12" label="Amount Requested"/>
    <field id="15" label="Amount Received"/>
    <field id="5"/>
    <field id="43" label="Status"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="53" local="33" name="Interview">
    <field id="4" label="Interviewee"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14" label="Interviewer"/>
    <field id="16"/>
    <field id="17"/>
    <field id="5"/>
    <field id="43" label="Type of Interview"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="55" local="34" name="Film or Broadcast">
    <field id="4" label="Director"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Series Title"/>
    <field id="16" label="Country"/>
    <field id="17" label="Distributor"/>
    <field id="5"/>
    <field id="43" label="Medium"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="56" local="35" name="Music">
    <field id="4" label="Composer"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13" label="Album Title"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="15"/>
    <field id="5"/>
    <field id="43" label="Form of Composition"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="58" local="36" name="Serial">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="15"/>
    <field id="39"/>
    <field id="5"/>
    <field id="26" label="ISSN"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <type id="59" local="37" name="Press Release">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="16"/>
    <field id="17"/>
    <field id="5"/>
    <field id="43" label="Type of Work"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="59"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="60"/>
    <field id="61"/>
    <field id="47"/>
    <field id="46"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </type>
  <list id="1001" name="Display Fields">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13"/>
    <field id="1"/>
    <field id="2"/>
    <field id="12"/>
    <field id="15"/>
    <field id="39"/>
    <field id="17"/>
    <field id="16"/>
    <field id="7"/>
    <field id="45"/>
    <field id="59"/>
    <field id="33"/>
    <field id="34"/>
    <field id="55"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </list>
  <list id="1002" name="Find">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14"/>
    <field id="13"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="15"/>
    <field id="39"/>
    <field id="44"/>
    <field id="5"/>
    <field id="43"/>
    <field id="47"/>
    <field id="46"/>
    <field id="26"/>
    <field id="59"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="55"/>
    <field id="56"/>
    <field id="60"/>
    <field id="61"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
    <field id="1"/>
    <field id="2"/>
  </list>
  <list id="1003" name="Sort">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13"/>
    <field id="1"/>
    <field id="2"/>
    <field id="12"/>
    <field id="15"/>
    <field id="39"/>
    <field id="16"/>
    <field id="17"/>
    <field id="14"/>
    <field id="24"/>
    <field id="44"/>
    <field id="5"/>
    <field id="45"/>
    <field id="48"/>
    <field id="49"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </list>
  <list id="1004" name="Generic">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14"/>
    <field id="13"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="38"/>
    <field id="15"/>
    <field id="39"/>
    <field id="50"/>
    <field id="24"/>
    <field id="23"/>
    <field id="44"/>
    <field id="5"/>
    <field id="43"/>
    <field id="57"/>
    <field id="47"/>
    <field id="46"/>
    <field id="26"/>
    <field id="59"/>
    <field id="51"/>
    <field id="52"/>
    <field id="53"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="34"/>
    <field id="70"/>
    <field id="54"/>
    <field id="55"/>
    <field id="56"/>
    <field id="60"/>
    <field id="61"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="68"/>
    <field id="69"/>
    <field id="71"/>
    <field id="72"/>
  </list>
  <list id="1005" name="Change Text">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14"/>
    <field id="13"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="38"/>
    <field id="15"/>
    <field id="39"/>
    <field id="50"/>
    <field id="24"/>
    <field id="23"/>
    <field id="44"/>
    <field id="5"/>
    <field id="43"/>
    <field id="57"/>
    <field id="47"/>
    <field id="46"/>
    <field id="26"/>
    <field id="59"/>
    <field id="51"/>
    <field id="52"/>
    <field id="53"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="70"/>
    <field id="54"/>
    <field id="56"/>
    <field id="60"/>
    <field id="61"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
  </list>
  <list id="1006" name="Copy Field">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14"/>
    <field id="13"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="38"/>
    <field id="15"/>
    <field id="39"/>
    <field id="50"/>
    <field id="24"/>
    <field id="23"/>
    <field id="44"/>
    <field id="5"/>
    <field id="43"/>
    <field id="57"/>
    <field id="47"/>
    <field id="46"/>
    <field id="26"/>
    <field id="59"/>
    <field id="51"/>
    <field id="52"/>
    <field id="53"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="70"/>
    <field id="54"/>
    <field id="56"/>
    <field id="60"/>
    <field id="61"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="71"/>
    <field id="72"/>
  </list>
  <list id="1007" name="Change Move Field">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="14"/>
    <field id="13"/>
    <field id="16"/>
    <field id="17"/>
    <field id="12"/>
    <field id="38"/>
    <field id="15"/>
    <field id="39"/>
    <field id="50"/>
    <field id="24"/>
    <field id="23"/>
    <field id="44"/>
    <field id="5"/>
    <field id="43"/>
    <field id="57"/>
    <field id="47"/>
    <field id="46"/>
    <field id="26"/>
    <field id="59"/>
    <field id="51"/>
    <field id="52"/>
    <field id="53"/>
    <field id="18"/>
    <field id="19"/>
    <field id="20"/>
    <field id="21"/>
    <field id="22"/>
    <field id="40"/>
    <field id="58"/>
    <field id="67"/>
    <field id="49"/>
    <field id="48"/>
    <field id="45"/>
    <field id="7"/>
    <field id="25"/>
    <field id="6"/>
    <field id="64"/>
    <field id="33"/>
    <field id="70"/>
    <field id="54"/>
    <field id="56"/>
    <field id="60"/>
    <field id="61"/>
    <field id="62"/>
    <field id="63"/>
    <field id="65"/>
    <field id="66"/>
    <field id="71"/>
    <field id="72"/>
  </list>
  <list id="1008" name="Rename PDFs">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13"/>
    <field id="47"/>
    <field id="45"/>
    <field id="48"/>
    <field id="49"/>
    <field id="2"/>
  </list>
  <list id="1009" name="Find Duplicates Fields">
    <field id="1"/>
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13"/>
    <field id="12"/>
    <field id="15"/>
    <field id="39"/>
    <field id="17"/>
    <field id="16"/>
    <field id="59"/>
    <field id="26"/>
    <field id="44"/>
    <field id="14"/>
    <field id="5"/>
    <field id="43"/>
    <field id="45"/>
    <field id="47"/>
  </list>
  <list id="1010" name="Term List Fields">
    <field id="4"/>
    <field id="14"/>
    <field id="24"/>
    <field id="57"/>
    <field id="60"/>
    <field id="13"/>
    <field id="23"/>
    <field id="7"/>
  </list>
  <list id="1011" name="Citation">
    <field id="4"/>
    <field id="41"/>
    <field id="3"/>
    <field id="13"/>
    <field id="12"/>
    <field id="15"/>
    <field id="39"/>
    <field id="2"/>
    <field id="45"/>
    <field id="1"/>
    <field id="47"/>
    <field id="5"/>
    <field id="44"/>
    <field id="17"/>
    <field id="16"/>
  </list>
</reference-types>
)xml";

}  // namespace

std::string_view DefaultRefTypeTable::text() {
  return {kText, sizeof(kText) - 1};
}

}  // namespace OZ::Store
