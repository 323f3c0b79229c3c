#pragma once

#include <map>
#include <string>
#include <vector>

// Just the JSON that quorvel-ctl needs, so that it starts without loading Qt: one
// flat request object out, the top-level members of a reply line in.
namespace Json {

struct Field
{
    std::string key;
    std::string value;
    bool number = false; // written as it is, else as a string
};

// A list of strings, as JSON text for a Field written as it is.
std::string stringArray(const std::vector<std::string> &items);

// One request line, without its newline.
std::string object(const std::vector<Field> &fields);

struct Member
{
    enum Kind { String, True, False, Other };
    Kind kind = Other;
    std::string text; // a string's value, decoded; the raw text of anything else
};

// The members of a line that holds one JSON object; false for anything else.
bool readObject(const std::string &line, std::map<std::string, Member> &members);

} // namespace Json
