/*
 * Passes the widgets of a loading screen from input slots to output slots in one step: entry
 * copies the window, the progress bar and, if there is one, the label, then finishes without
 * waiting for a frame. The reflection functions register these slots, and those of the
 * floating-text action, which come to nothing but a category and a description.
 */
#include "ui_bridge/vellum_scene_loader_objects.hpp"

namespace swkit {

// Clears the outputs along with the inputs. A label input left cleared is what makes enter() skip
// the label.
void VellumSceneLoaderObjects::reset() {
  VellumWindow.makeCleared();
  SwVellumWindow.makeCleared();
  VellumProgressbar.makeCleared();
  SwProgressbar.makeCleared();
  VellumProgressbarLabel.makeCleared();
  SwProgressbarLabel.makeCleared();
}

// The bar and the window are copied without a check, so an input that holds no object is passed on
// as it is. A skipped label leaves SwProgressbarLabel with whatever it held before.
void VellumSceneLoaderObjects::enter() {
  SwProgressbar.setValue(VellumProgressbar.value());
  SwVellumWindow.setValue(VellumWindow.value());
  // The label is optional: only a label that names an object is handed on.
  if (!VellumProgressbarLabel.isCleared() && VellumProgressbarLabel.value())
    SwProgressbarLabel.setValue(VellumProgressbarLabel.value());
  finish();
}

// The label pair is not marked required, in line with the check in enter().
void VellumSceneLoaderObjects::describe(Describe<VellumSceneLoaderObjects>& d) {
  d.category("Vellum").description("Sets the list of Vellum objects used when loading a scene");
  d.param("VellumWindow", &VellumSceneLoaderObjects::VellumWindow)
      .required()
      .tooltip("Vellum window which holds the Vellum controls used during scene load");
  d.param("SwVellumWindow", &VellumSceneLoaderObjects::SwVellumWindow)
      .required()
      .hint("variable")
      .output()
      .tooltip("The variable to hold the Vellum window");
  d.param("VellumProgressbar", &VellumSceneLoaderObjects::VellumProgressbar)
      .required()
      .tooltip("Vellum progressbar to display during scene load");
  d.param("SwProgressbar", &VellumSceneLoaderObjects::SwProgressbar)
      .required()
      .hint("variable")
      .output()
      .tooltip("The variable to hold the progressbar");
  d.param("VellumProgressbarLabel", &VellumSceneLoaderObjects::VellumProgressbarLabel)
      .tooltip("OPTIONAL - Label to display on the progressbar to show text of progress");
  d.param("SwProgressbarLabel", &VellumSceneLoaderObjects::SwProgressbarLabel)
      .hint("variable")
      .output()
      .tooltip("The variable to hold the progressbar label");
}

void VellumHudTextAdd::describe(Describe<VellumHudTextAdd>& d) {
  d.category("Vellum").description(
      "Disabled: this action needs the optional floating-text (HUD text) add-on of the Vellum toolkit, which "
      "not "
      "every project has. Switch it on in its source once the add-on is installed.");
}

}  // namespace swkit
