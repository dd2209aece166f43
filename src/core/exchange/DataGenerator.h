#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vantalo {

class AppController;
class DXCompany;
class DXToDoItem;

namespace samplebusinesstext {
inline constexpr const char* question = "Do you want to generate the demo business \u201CHarborview Web Design\u201D?";
inline constexpr const char* informative =
    "This is a sample business. Feel free to use it to test out Vantalo and delete it using the business editor "
    "later.";
inline constexpr const char* generate = "Generate";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* businessName = "Harborview Web Design";
inline constexpr const char* clientName = "The Cookie Shack";
inline constexpr const char* createSampleBusiness = "Create Sample Business";
inline constexpr const char* createClients = "Create Clients";
inline constexpr const char* createToDos = "Create To Dos";
}  // namespace samplebusinesstext

// Example data for a new user: the sample business, random clients and random
// to-dos. Everything goes through the ordinary list operations, so each command
// is one undo step, observed and saved like the user's own input.
class DataGenerator {
public:
    explicit DataGenerator(AppController& app);

    static const std::vector<std::string>& firstNames();
    static const std::vector<std::string>& lastNames();
    static const std::vector<std::string>& companyNames();
    static const std::vector<std::string>& verbs();
    static const std::vector<std::string>& adjectives();
    static const std::vector<std::string>& nouns();

    // Asks first; the new business (active from then on), or none when cancelled.
    std::shared_ptr<DXCompany> createHarborviewWebDesign();
    // Eleven clients of the active business; none made without one.
    std::vector<std::shared_ptr<DXCompany>> createClients();
    // Twenty-six to-dos of the client selected in the client list (of no client
    // when none is selected).
    std::vector<std::shared_ptr<DXToDoItem>> createToDos();

private:
    const std::string& randomObject(const std::vector<std::string>& list);
    void seed();

    AppController& app_;
    std::minstd_rand random_;
};

}  // namespace vantalo
