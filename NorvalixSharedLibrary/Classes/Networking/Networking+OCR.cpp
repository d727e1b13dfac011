// The recognition upload: one camera image to the recognition host, and its reply mapped into
// the seven values of the completion.
#include "Classes/Networking/NetworkModels.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Utils/Language.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/net/Multipart.hpp"

#include <cstdio>

namespace norvalix {
namespace {

// Bodies above this many bytes (every real photo) are encoded into a private temporary file.
constexpr std::uint64_t uploadMemoryThreshold = 1000;

std::string imageFileName(long long incrementalCount) {
    char name[32];
    std::snprintf(name, sizeof name, "%04lld.jpg", incrementalCount);
    return name;
}

}  // namespace

void Networking::sendOCRRequest(const std::vector<std::uint8_t>& imageData, const std::string& cameraSessionID,
                                long long incrementalCount, OCRBlock completionBlock) {
    const std::string url = fullOCRHostName() + "/api/getLatex?mode=" + (constants_->debugMode() ? "debug" : "") +
                            "&sessionid=" + cameraSessionID + "&language=" + Language::currentLanguageIdentifier();
    platform::MultipartFormData form;
    form.append("data", imageFileName(incrementalCount), "image/jpeg", imageData);

    auto notAnswered = [](const OCRBlock& completion) {
        completion(false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    };
    // Not through makeRequest: no request line and no status validation; whatever the service
    // answers goes to the mapping.
    sessionWithAnyToken().upload(
        std::move(form), url, platform::HTTPMethod::post, {},
        [this, link = hookLink_, notAnswered, completionBlock = std::move(completionBlock)](
                const platform::MultipartEncodingResult& encoding) {
                // Main queue, as the destructor: a client gone by now hears nothing more.
                if (!link->isOpen()) return;
                if (!encoding.upload) {
                    platform::consolePrint("Recognition upload could not be prepared: " +
                                           (encoding.error ? encoding.error->localizedDescription() : std::string()));
                    notAnswered(completionBlock);
                    return;
                }
                encoding.upload->responseJSON(guarded<nlohmann::json>(
                    [notAnswered, completionBlock](const platform::DataRequest&,
                                                   const std::optional<platform::HTTPReply>&,
                                                   const platform::ReplyResult<nlohmann::json>& result) {
                        std::optional<OCRResponse> response;
                        if (result) response = OCRResponse::map(result.value());
                        if (!response) {
                            notAnswered(completionBlock);
                        } else if (response->success == true && response->latex) {
                            platform::consolePrint("Successfully parsed latex: " + *response->latex);
                            completionBlock(true, true, response->latex, std::nullopt, response->location,
                                            std::nullopt, std::nullopt);
                        } else {
                            completionBlock(true, false, std::nullopt, response->ocrError, std::nullopt,
                                            response->userMessage, response->userMessageCount);
                        }
                    }));
            },
        {.memoryThreshold = uploadMemoryThreshold});
}

}  // namespace norvalix
